/* Vantorel pages: what every page shares. Load it first, in <head>.
 *
 * The engine drives a page through its functions OnTickUp, OnTickDown and
 * OnSelect, OnTickLeft and OnTickRight (the pad's D-pad), and OnBack (Start
 * on a pad, on the pause menu's own pages while a match is paused). The
 * page receives raw key events too, but it acts only on the ones the engine
 * does not turn into calls (left and right); it cancels their default
 * actions, so nothing scrolls and nothing is "clicked" by Enter or Space.
 * Clicks arrive without a position: ignored.
 *
 * Pages talk to the engine through Kivo.DispatchMsg(text), one command per
 * call (Vantorel.send). Script errors are collected in window.__pageErrors
 * for the page checks.
 */
(function () {
  "use strict";

  var errors = (window.__pageErrors = window.__pageErrors || []);
  window.addEventListener("error", function (event) {
    var where = event.filename ? " (" + String(event.filename).split("/").pop() + ":" + event.lineno + ")" : "";
    errors.push(String(event.message || "error") + where);
  });
  window.addEventListener("unhandledrejection", function (event) {
    errors.push("unhandled rejection: " + String(event.reason));
  });

  // No default action for any key: no scrolling, no activation, no focus
  // moves. Pages that read a key (the options' left and right) listen too.
  function cancel(event) { event.preventDefault(); }
  window.addEventListener("keydown", cancel, true);
  window.addEventListener("keypress", cancel, true);
  ["mousedown", "mouseup", "click", "dblclick", "auxclick", "contextmenu", "wheel", "dragstart",
   "selectstart"].forEach(function (type) {
    window.addEventListener(type, function (event) {
      event.preventDefault();
      event.stopPropagation();
    }, { capture: true, passive: false });
  });

  var V = (window.Vantorel = {});

  // Sends one text command to the engine.
  V.send = function (text) {
    var kivo = window.Kivo;
    if (kivo && typeof kivo.DispatchMsg === "function") kivo.DispatchMsg(String(text));
  };

  // Menu sounds: "MenuMove", "MenuSelect", "MenuBack".
  V.sound = function (name) { V.send("Audio PlayMenuSFX " + name); };

  // Numbers from the engine come as numbers or as texts of numbers.
  V.number = function (value) {
    var n = Number(value);
    return isFinite(n) ? n : 0;
  };

  // Adds a class for `ms` milliseconds (restarting its animation).
  V.flash = function (element, className, ms) {
    if (!element) return;
    element.classList.remove(className);
    void element.offsetWidth;
    element.classList.add(className);
    clearTimeout(element["__flash_" + className]);
    element["__flash_" + className] = setTimeout(function () { element.classList.remove(className); }, ms);
  };

  // Runs `callback` whenever the page is shown again after being hidden
  // (the engine shows one page at a time), and plays the page's entry
  // transition then and on the first load.
  var shownCallbacks = [];
  V.onShown = function (callback) { shownCallbacks.push(callback); };
  function entered() {
    V.flash(document.body, "is-entering", 700);
    shownCallbacks.forEach(function (callback) { callback(); });
  }
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "visible") entered();
  });
  window.addEventListener("DOMContentLoaded", function () { V.flash(document.body, "is-entering", 700); });

  // Whether a key event is left or right (the arrows, A and D).
  V.sideways = function (event) {
    var code = event.code || "";
    var key = event.keyCode;
    if (code === "ArrowLeft" || code === "KeyA" || key === 37 || key === 65) return -1;
    if (code === "ArrowRight" || code === "KeyD" || key === 39 || key === 68) return 1;
    return 0;
  };

  // A vertical menu over the elements of `root` that carry data-item, in
  // document order. The selection wraps around at both ends.
  //   options.initial   the item selected first (its data-item), and again
  //                     whenever the page is shown when options.resetOnShow
  //   options.choose    function (name, element) run on OnSelect
  //   options.changed   function (name, element) run when the selection moves
  //   options.back      the item that is the page's Back (or No): OnBack
  //                     chooses it, wherever the selection is
  //   options.row       the items stand side by side: left and right move
  //                     too (keys and D-pad), stopping at the ends, so that
  //                     left always ends on the first item
  V.Menu = function (root, options) {
    options = options || {};
    var items = Array.prototype.slice.call(root.querySelectorAll("[data-item]"));
    var index = 0;
    var menu = this;

    function find(name) {
      for (var i = 0; i < items.length; ++i) if (items[i].getAttribute("data-item") === name) return i;
      return -1;
    }
    function show(next) {
      if (!items.length) return;
      index = ((next % items.length) + items.length) % items.length;
      items.forEach(function (item, i) { item.classList.toggle("is-selected", i === index); });
      if (options.changed) options.changed(menu.current(), items[index]);
    }

    this.current = function () { return items.length ? items[index].getAttribute("data-item") : ""; };
    this.element = function () { return items[index]; };
    this.select = function (name) { var i = find(name); if (i >= 0) show(i); };
    this.up = function () { if (items.length > 1) { show(index - 1); V.sound("MenuMove"); } };
    this.down = function () { if (items.length > 1) { show(index + 1); V.sound("MenuMove"); } };
    this.left = function () { if (options.row && index > 0) { show(index - 1); V.sound("MenuMove"); } };
    this.right = function () { if (options.row && index < items.length - 1) { show(index + 1); V.sound("MenuMove"); } };
    this.choose = function () { if (items.length && options.choose) options.choose(menu.current(), items[index]); };
    this.back = function () {
      var i = find(options.back || "");
      if (i >= 0 && options.choose) options.choose(options.back, items[i]);
    };
    this.reset = function () { show(Math.max(0, find(options.initial || ""))); };

    this.reset();
    if (options.resetOnShow) V.onShown(this.reset);
    if (options.row)
      window.addEventListener("keydown", function (event) {
        if (document.visibilityState === "hidden") return;
        var step = V.sideways(event);
        if (step < 0) menu.left();
        else if (step > 0) menu.right();
      });
  };

  // Makes `menu` the page's menu: the engine's calls move through it,
  // choose, and go back.
  V.drive = function (menu) {
    window.OnTickUp = function () { menu.up(); };
    window.OnTickDown = function () { menu.down(); };
    window.OnTickLeft = function () { menu.left(); };
    window.OnTickRight = function () { menu.right(); };
    window.OnSelect = function () { menu.choose(); };
    window.OnBack = function () { menu.back(); };
  };

  // The usual choice: the select sound, then the texts in order. Texts that
  // stop every sound (a return to the main menu, a level change) go first,
  // so that the sound plays after them instead of being cut off.
  V.go = function (texts, sound) {
    sound = sound || "MenuSelect";
    var stopsSounds = texts.some(function (t) { return /^(ChangeUI MainMenu|ChangeLevel )/.test(t); });
    if (!stopsSounds) V.sound(sound);
    texts.forEach(V.send);
    if (stopsSounds) V.sound(sound);
  };
})();
