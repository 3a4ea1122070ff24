#pragma once
// How the match rules tell the players what happens: sound cues, HUD texts
// and calls of the HUD page's functions.
//
// Sounds play once at full volume through the audio system and are skipped
// while all sound is muted. HUD texts ("JSMethod ...") are broadcast like any
// text command; the menus turn them into page calls. Direct page calls go
// to the shown page's window object; without the menu system (the editor,
// tools) they reach no page.
#include <functional>
#include <string>
#include <vector>

namespace Core {
class GameObject;
class GameComponent;
}  // namespace Core

namespace GameLogic {

// Plays the event by its short name, unless all sound is muted.
void PlayCue(const std::string& event);

// Broadcasts the text to every system.
void SendText(const std::string& text);

// One argument of a page call: an integer or a text.
struct PageArg {
  PageArg(int value) : isText(false), number(value) {}  // NOLINT: reads as a literal
  PageArg(const char* value) : isText(true), text(value ? value : "") {}  // NOLINT
  PageArg(std::string value) : isText(true), text(std::move(value)) {}  // NOLINT
  bool isText;
  int number = 0;
  std::string text;
};

// Calls the page function with the arguments in order.
void CallPage(const char* function, const std::vector<PageArg>& args = {});

// Told of every page call (tools and tests).
using PageCallObserver = std::function<void(const char* function, const std::vector<PageArg>& args)>;
void SetPageCallObserver(PageCallObserver observer);

}  // namespace GameLogic
