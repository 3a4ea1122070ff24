/* Vantorel pages: what every page shares. Load it first, in <head>.
 *
 * The engine drives a page through three functions only: OnTickUp,
 * OnTickDown and OnSelect. The page receives raw key events too, but it
 * never acts on them (the engine already turned them into those calls); it
 * only cancels their default actions, so nothing scrolls and nothing is
 * "clicked" by Enter or Space. Clicks arrive without a position: ignored.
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

  // A vertical menu over the elements of `root` that carry data-item, in
  // document order. The selection wraps around at both ends.
  //   options.initial   the item selected first (its data-item), and again
  //                     whenever the page is shown when options.resetOnShow
  //   options.choose    function (name, element) run on OnSelect
  //   options.changed   function (name, element) run when the selection moves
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
    this.choose = function () { if (items.length && options.choose) options.choose(menu.current(), items[index]); };
    this.reset = function () { show(Math.max(0, find(options.initial || ""))); };

    this.reset();
    if (options.resetOnShow) V.onShown(this.reset);
  };

  // Makes `menu` the page's menu: OnTickUp, OnTickDown and OnSelect move
  // through it and choose.
  V.drive = function (menu) {
    window.OnTickUp = function () { menu.up(); };
    window.OnTickDown = function () { menu.down(); };
    window.OnSelect = function () { menu.choose(); };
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
