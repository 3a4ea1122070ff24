/* The arena list shared by the two level pages: six arenas with a picture,
 * a name and one line each, then Back. The page says what a choice sends. */
(function () {
  "use strict";

  var LEVELS = [
    { id: "Level1", name: "Court", line: "An open square with an L of low cover in every quarter.", size: "48 \u00d7 48 m" },
    { id: "Level2", name: "Colonnade", line: "Eight pillars ring the ball, crates and floating orbs between them.", size: "56 \u00d7 56 m" },
    { id: "Level3", name: "Terraces", line: "A raised terrace in each corner; the ball waits on a dais in the middle.", size: "60 \u00d7 60 m" },
    { id: "Level4", name: "Crossroads", line: "Four long arms meet in one small plaza. Hold the middle.", size: "64 \u00d7 64 m" },
    { id: "Level5", name: "Ring", line: "A walled courtyard holds the ball, with a corridor all around it.", size: "72 \u00d7 72 m" },
    { id: "Level6", name: "Balconies", line: "Two start up on the balconies, two down on the floor.", size: "64 \u00d7 64 m" }
  ];

  // options.levelTexts(id) -> the texts a level sends; options.backTexts.
  Vantorel.levelList = function (options) {
    var list = document.getElementById("levels");
    var picture = document.getElementById("preview-picture");
    var number = document.getElementById("preview-number");
    var name = document.getElementById("preview-name");
    var line = document.getElementById("preview-line");
    var size = document.getElementById("preview-size");

    LEVELS.forEach(function (level, i) {
      var item = document.createElement("li");
      item.className = "menu-item level";
      item.setAttribute("data-item", level.id);
      item.innerHTML = '<img class="thumb" alt="" src="images/levels/' + level.id + '.png">' +
        '<span class="number">0' + (i + 1) + '</span><span class="name"></span>';
      item.querySelector(".name").textContent = level.name;
      list.appendChild(item);
    });
    var back = document.createElement("li");
    back.className = "menu-item back";
    back.setAttribute("data-item", "back");
    back.innerHTML = '<span class="arrow">&larr;</span> Back';
    list.appendChild(back);

    function show(id) {
      var index = -1;
      LEVELS.forEach(function (level, i) { if (level.id === id) index = i; });
      var preview = document.getElementById("preview");
      preview.classList.toggle("is-empty", index < 0);
      if (index < 0) return;
      var level = LEVELS[index];
      picture.src = "images/levels/" + level.id + ".png";
      number.textContent = "Arena 0" + (index + 1);
      name.textContent = level.name;
      line.textContent = level.line;
      size.textContent = level.size;
      Vantorel.flash(preview, "is-changing", 260);
    }

    var menu = new Vantorel.Menu(list, {
      initial: "Level1",
      back: "back",
      changed: show,
      choose: function (item) {
        if (item === "back") Vantorel.go(options.backTexts, "MenuBack");
        else Vantorel.go(options.levelTexts(item));
      }
    });
    Vantorel.drive(menu);
    return menu;
  };
})();
