// The script engine's evaluator of XML filter conditions, installed into the XML values at start-up.
#pragma once

void InstallXmlFilter();
