#pragma once
// What the game window shows of a level while the editor is on, worked out
// from the level's space file and the camera alone: every object's
// Transform box (the box the editor outlines and picks), the camera where
// the editor leaves it, and the box a pixel's line of sight meets first.
// The tests of the live editor use it to find where an object is drawn
// before they click there, without asking the editor.
//
// The one rule: the model follows the frame's own projection (60 degrees
// across the full view, the view's right being up x forward) and the
// pixel's line of sight from the eye; a box around the eye is not seen.
// Boxes are taken unturned: ReadBoxes refuses a file with a turned one.
#include <functional>
#include <string>
#include <vector>

namespace arenaview {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// An object's Transform box: centre and half its scale.
struct Box {
  std::string name;
  Vec3 centre;
  Vec3 half;
};

// Every object of the space text that has a Transform, in file order. False
// (with the reason) when a Transform is turned or cannot be read.
bool ReadBoxes(const std::string& spaceText, std::vector<Box>* boxes, std::string* why);

// A camera as the frame draws through it, on a window of that size.
struct View {
  Vec3 eye;
  Vec3 right, up, forward;
  int width = 0, height = 0;
};

// At rest, as a level opens: at the eye, looking along +z with +y up.
View AtRest(const Vec3& eye, int width, int height);
// As Focus leaves it: the focus distance out along +x and +z from the box's
// centre, looking at the centre.
View Focused(const Box& box, float distance, int width, int height);

// The box the line of sight through pixel (x, y) meets first (of equal
// distances, the first in the list); null when it meets none (the sky).
const Box* SeenAt(const std::vector<Box>& boxes, const View& view, int x, int y);

// A pixel where the named box ("" for the sky) is seen, with the same
// thing seen all around it (margin pixels each way), among the pixels that
// may be clicked. Of those, the one nearest to where the box's centre
// (the view's centre for the sky) is drawn. False when there is none.
bool FindPixel(const std::vector<Box>& boxes, const View& view, const std::string& name,
               const std::function<bool(int x, int y)>& clickable, int* x, int* y);

}  // namespace arenaview
