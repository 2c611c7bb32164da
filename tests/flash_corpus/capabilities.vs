trace(Capabilities.version != undefined);
