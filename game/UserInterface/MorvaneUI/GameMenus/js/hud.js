/* The HUD's page functions. The game calls them often (several every
 * frame), with numbers or with texts of numbers: each one touches the page
 * only when a value really changed. A new match (the countdown's first
 * "Ready", or the level's opening player numbers) clears the last one. */
(function () {
  "use strict";

  var V = window.Vantorel;
  var COLOURS = ["blue", "purple", "green", "red"];
  var NAMES = { Blue: "blue", Purple: "purple", Green: "green", Red: "red", Draw: "draw" };
  var MAX_HEALTH = 25;
  var HEALTH_STEP = 5;
  var OVERHEAT_AT = 99;       // heat in percent from which the weapon is overheated
  var LOW_TIME = 10;          // seconds left when the clock turns red

  var hud = document.getElementById("hud");
  var players = [];
  var match = { phase: "idle", countdown: null, carrier: 0, leader: "", winner: "", seconds: null };

  function number(value) { return V.number(value); }
  // The player number 1-4, or 0 for anything else.
  function playerOf(value) {
    var p = Math.floor(number(value));
    return p >= 1 && p <= 4 ? p : 0;
  }
  function clamp(value, low, high) { return Math.min(high, Math.max(low, value)); }

  // --- the four quarters -----------------------------------------------

  var template = document.getElementById("quarter");
  for (var i = 1; i <= 4; ++i) {
    var node = template.content.firstElementChild.cloneNode(true);
    node.classList.add("p" + i);
    node.querySelector(".tag").textContent = "P" + i;
    hud.appendChild(node);
    players[i] = {
      quarter: node,
      panel: node.querySelector(".player"),
      score: node.querySelector(".score"),
      gain: node.querySelector(".gain"),
      cells: node.querySelectorAll(".health-cells i"),
      cellBox: node.querySelector(".health-cells"),
      healthValue: node.querySelector(".health-value"),
      heatFill: node.querySelector(".heat-bar .fill"),
      heatValue: node.querySelector(".heat-value"),
      back: node.querySelector(".dead .back"),
      state: {}
    };
  }

  var middle = document.createElement("div");
  middle.innerHTML =
    '<div class="clock" id="clock"><div class="time" id="time">0:00</div><div class="leader" id="leader"></div></div>' +
    '<div class="countdown" id="countdown"></div>' +
    '<div class="winner" id="winner"><div class="banner" id="banner"></div><div class="scores" id="scores"></div></div>';
  while (middle.firstChild) hud.appendChild(middle.firstChild);
  var clock = document.getElementById("clock");
  var time = document.getElementById("time");
  var leaderLabel = document.getElementById("leader");
  var countdown = document.getElementById("countdown");
  var winner = document.getElementById("winner");
  var goTimer = 0;

  // --- one value at a time ---------------------------------------------

  function setHealth(p, value) {
    var s = players[p].state;
    var health = clamp(Math.round(number(value)), 0, MAX_HEALTH);
    if (s.health === health) return;
    var hit = s.health !== undefined && health < s.health;
    s.health = health;
    var full = Math.ceil(health / HEALTH_STEP);
    for (var i = 0; i < players[p].cells.length; ++i) players[p].cells[i].classList.toggle("is-full", i < full);
    players[p].healthValue.textContent = String(health);
    players[p].panel.classList.toggle("is-low", health > 0 && health <= HEALTH_STEP);
    if (hit) V.flash(players[p].cellBox, "is-hit", 320);
  }

  function setScore(p, value, gainKind) {
    var s = players[p].state;
    var score = Math.round(number(value));
    if (s.score === score) return;
    var gain = s.score === undefined ? 0 : score - s.score;
    s.score = score;
    players[p].score.textContent = String(score);
    if (gainKind && gain > 0) {
      var g = players[p].gain;
      g.textContent = "+" + gain;
      if (gainKind === "ball") {
        var icon = document.createElement("img");
        icon.src = "images/ball.svg";
        icon.alt = "";
        g.appendChild(icon);
      }
      V.flash(g, "is-showing", 950);
      V.flash(players[p].score, "is-bumped", 300);
    }
    if (match.phase === "ended") showWinner(match.winner, true);
  }

  function setHeat(p, percent) {
    var s = players[p].state;
    var heat = clamp(Math.round(number(percent)), 0, 100);
    var overheated = s.overheated || false;
    if (heat >= OVERHEAT_AT) overheated = true;
    else if (heat <= 0) overheated = false;
    if (s.heat === heat && s.overheated === overheated) return;
    s.heat = heat;
    s.overheated = overheated;
    players[p].heatFill.style.width = heat + "%";
    players[p].heatValue.textContent = heat + "%";
    players[p].panel.classList.toggle("is-overheated", overheated);
  }

  function setCarrier(p) {
    if (match.carrier === p) return;
    match.carrier = p;
    for (var i = 1; i <= 4; ++i) players[i].panel.classList.toggle("has-ball", i === p);
  }

  // 0 alive, 1 just eliminated, 4/5/6 back in 3/2/1.
  var BACK_IN = { 1: "", 4: "Back in 3", 5: "2", 6: "1" };
  function setDead(p, state) {
    var s = players[p].state;
    state = Math.round(number(state));
    if (!(state in BACK_IN) && state !== 0) return;
    if (s.dead === state) return;
    s.dead = state;
    players[p].quarter.classList.toggle("is-dead", state !== 0);
    players[p].back.textContent = state ? BACK_IN[state] : "";
    if (state >= 4) V.flash(players[p].back, "is-ticking", 320);
  }

  function setTimer(seconds) {
    var total = Math.max(0, Math.floor(number(seconds)));
    if (match.seconds === total) return;
    match.seconds = total;
    var minutes = Math.floor(total / 60);
    var rest = total % 60;
    time.textContent = minutes + ":" + (rest < 10 ? "0" : "") + rest;
    clock.classList.toggle("is-low", total <= LOW_TIME && match.phase === "running");
  }

  function setLeader(colour) {
    colour = String(colour).toLowerCase();
    if (COLOURS.indexOf(colour) < 0 && colour !== "") return;
    if (match.leader === colour) return;
    COLOURS.forEach(function (c) { clock.classList.remove("lead-" + c); });
    match.leader = colour;
    if (colour) {
      clock.classList.add("lead-" + colour);
      leaderLabel.textContent = colour + " leads";
      V.flash(clock, "is-changed", 420);
    } else {
      leaderLabel.textContent = "";
    }
  }

  // 4 Ready, 5 3, 6 2, 7 1, 0 GO! (briefly).
  var COUNT = { 4: "Ready", 5: "3", 6: "2", 7: "1" };
  function setCountdown(state) {
    state = Math.round(number(state));
    if (!(state in COUNT) && state !== 0) return;
    if (match.countdown === state) return;
    if (state === 4 && match.phase !== "countdown") newMatch();
    match.countdown = state;
    clearTimeout(goTimer);
    countdown.classList.remove("is-go");
    if (state === 0) {
      match.phase = "running";
      countdown.textContent = "GO!";
      countdown.classList.add("is-showing");
      void countdown.offsetWidth;
      countdown.classList.add("is-go");
      goTimer = setTimeout(function () { countdown.classList.remove("is-showing", "is-go"); }, 950);
      return;
    }
    match.phase = "countdown";
    countdown.textContent = COUNT[state];
    countdown.classList.add("is-showing");
    V.flash(countdown, "is-ticking", 440);
  }

  function showWinner(name, force) {
    var kind = NAMES[String(name)];
    if (!kind) return;
    if (match.winner === name && !force) return;
    match.winner = name;
    match.phase = "ended";
    clock.classList.remove("is-low");
    var banner = document.getElementById("banner");
    banner.className = "banner " + kind;
    banner.textContent = kind === "draw" ? "Draw" : kind + " wins";
    var scores = document.getElementById("scores");
    scores.textContent = "";
    var best = -Infinity;
    for (var i = 1; i <= 4; ++i) best = Math.max(best, players[i].state.score || 0);
    for (var p = 1; p <= 4; ++p) {
      var entry = document.createElement("div");
      var points = players[p].state.score || 0;
      entry.className = "entry c" + p + (points === best && kind !== "draw" ? " is-best" : "");
      entry.innerHTML = '<span class="chip"></span><span class="name"></span><span class="points"></span>';
      entry.querySelector(".name").textContent = COLOURS[p - 1];
      entry.querySelector(".points").textContent = String(points);
      scores.appendChild(entry);
    }
    if (!force) {
      winner.classList.add("is-showing");
      hud.classList.add("is-ended");
    }
  }

  // Everything of the last match goes: scores, health, heat, the ball, the
  // dead, the leader, the countdown, the winner.
  function newMatch() {
    match.phase = "countdown";
    match.countdown = null;
    match.winner = "";
    clearTimeout(goTimer);
    countdown.classList.remove("is-showing", "is-go", "is-ticking");
    winner.classList.remove("is-showing");
    hud.classList.remove("is-ended");
    setLeader("");
    setCarrier(0);
    for (var p = 1; p <= 4; ++p) {
      setDead(p, 0);
      setHealth(p, MAX_HEALTH);
      setHeat(p, 0);
      players[p].state.score = undefined;
      setScore(p, 0, null);
    }
  }

  function clearMatch() {
    newMatch();
    match.phase = "idle";
    match.seconds = null;
    time.textContent = "0:00";
    clock.classList.remove("is-low");
  }

  // --- the page functions ------------------------------------------------

  window.updatePlayerAmmo = function (player, heat) {
    var p = playerOf(player);
    if (p) setHeat(p, heat);
  };
  window.updatePlayerHealth = function (player, health) {
    var p = playerOf(player);
    if (p) setHealth(p, health);
  };
  // value: 1 after points for carrying the ball, 0 after an elimination.
  window.updatePlayerScore = function (player, score, value) {
    var p = playerOf(player);
    if (p) setScore(p, score, Math.round(number(value)) === 1 ? "ball" : "kill");
  };
  // Sent when a level starts and during the countdown's first second.
  window.updatePlayerStats = function (player, health, score, heatTimesTen) {
    var p = playerOf(player);
    if (!p) return;
    if (match.phase !== "countdown") newMatch();
    setHealth(p, health);
    setScore(p, score, null);
    setHeat(p, number(heatTimesTen) * 10);
  };
  window.togglePlayerHasBall = function (player) {
    var p = playerOf(player);
    if (p) setCarrier(p);
  };
  window.togglePlayerDead = function (player, state) {
    var p = playerOf(player);
    if (!p) return;
    // Nothing tells the page that the ball was dropped: a carrier who is
    // eliminated has lost it.
    if (Math.round(number(state)) === 1 && match.carrier === p) setCarrier(0);
    setDead(p, state);
  };
  window.toggleAllPlayerDead = function (state) { setCountdown(state); };
  window.updateTimer = function (seconds) { setTimer(seconds); };
  window.showLeading = function (colour) { setLeader(colour); };
  window.displayWinner = function (name) { showWinner(name, false); };
  window.goMainMenu = function () {
    clearMatch();
    V.send("ChangeUI MainMenu");
  };

  // The HUD takes no menu input.
  window.OnTickUp = function () {};
  window.OnTickDown = function () {};
  window.OnSelect = function () {};

  clearMatch();
})();
