/* SWFObject: puts a Flash movie into an element of the page when a Flash player of the version asked
   for is installed (a browser plugin, or a player that registers itself as one); otherwise the element
   keeps its own content. Installed as the template "plate:swfobject.js" and copied beside exported
   pages that ask for player detection.

   var so = new SWFObject("movie.swf", "id", "550", "400", "8", "#FFFFFF");
   so.addParam("quality", "high");
   so.write("flashcontent"); */
(function () {
    "use strict";

    // The major version of the installed player, 0 when there is none.
    function playerVersion() {
        var plugin = null;
        if (navigator.plugins) plugin = navigator.plugins["Shockwave Flash"] || null;
        if (!plugin && navigator.mimeTypes) {
            var mime = navigator.mimeTypes["application/x-shockwave-flash"];
            plugin = mime ? mime.enabledPlugin : null;
        }
        if (!plugin) return 0;
        var match = /(\d+)/.exec(plugin.description || "");
        return match ? parseInt(match[1], 10) : 0;
    }

    function SWFObject(swf, id, width, height, version, color) {
        this.swf = swf;
        this.id = id;
        this.width = width;
        this.height = height;
        this.version = parseInt(version, 10) || 0;
        this.params = {};
        if (color) this.params.bgcolor = color;
    }

    SWFObject.prototype.addParam = function (name, value) {
        this.params[name] = value;
    };

    // True when the movie was put into the element.
    SWFObject.prototype.write = function (elementId) {
        var target = document.getElementById(elementId);
        if (!target || playerVersion() < this.version) return false;
        var embed = document.createElement("embed");
        embed.setAttribute("type", "application/x-shockwave-flash");
        embed.setAttribute("src", this.swf);
        embed.setAttribute("id", this.id);
        embed.setAttribute("name", this.id);
        embed.setAttribute("width", this.width);
        embed.setAttribute("height", this.height);
        for (var name in this.params) {
            if (Object.prototype.hasOwnProperty.call(this.params, name)) embed.setAttribute(name, this.params[name]);
        }
        while (target.firstChild) target.removeChild(target.firstChild);
        target.appendChild(embed);
        return true;
    };

    window.SWFObject = SWFObject;
})();
