#pragma once
// Messages are small records handed synchronously to every system by
// Engine::Broadcast. The sender owns them (usually on its own stack).
//
// The input, resize and text messages hand a copy of themselves to script
// components through the script pushes (Core/engine/ScriptBridge.h); the
// copy itself is made by the scripting module (scripting/MessageEvents.cpp).
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "Core/types/handle/Handle.h"
#include "Core/types/space/ObjectRef.h"

struct lua_State;
namespace Lua {
class LuaComponent;
}

namespace Core {

enum MessageId {
  kResize = 5,
  kStarted = 9,
  kKeyboardEvent = 10,
  kMouseMove = 11,
  kMouseButton = 12,
  kMouseWheel = 13,
  kHorizontalWheel = 14,
  kText = 15,
  kCollisionEnter = 16,
  kCollision = 17,
  kCollisionExit = 18,
};

class Message {
 public:
  explicit Message(int id) : m_id(id) {}
  virtual ~Message() = default;
  // Hands a copy of this message to a script component as its "event",
  // leaving the component's instance table and the copy on the script stack
  // for the caller to pop. This version (kept by the contact messages) does
  // nothing.
  virtual void PushEvent(lua_State* L, Lua::LuaComponent* component) {}

  int m_id;
};

class ResizeMessage : public Message {
 public:
  ResizeMessage(int width, int height) : Message(kResize), m_nWidth(width), m_nHeight(height) {}
  void PushEvent(lua_State* L, Lua::LuaComponent* component) override;
  int m_nWidth;
  int m_nHeight;
};

class KeyboardEventMessage : public Message {
 public:
  KeyboardEventMessage(int message, int lParam, int wParam)
      : Message(kKeyboardEvent), m_nMessage(message), m_nLParam(lParam), m_nWParam(wParam) {}
  void PushEvent(lua_State* L, Lua::LuaComponent* component) override;
  int m_nMessage;  // 256 key down, 258 character
  int m_nLParam;
  int m_nWParam;   // virtual-key code or character code
};

class MouseMove : public Message {
 public:
  explicit MouseMove(float2 position) : Message(kMouseMove), m_position(position) {}
  void PushEvent(lua_State* L, Lua::LuaComponent* component) override;
  float2 m_position;
};

class MouseButtonMessage : public Message {
 public:
  MouseButtonMessage(int button, bool pressed, float2 position)
      : Message(kMouseButton), m_nButton(button), m_bPressed(pressed), m_position(position) {}
  void PushEvent(lua_State* L, Lua::LuaComponent* component) override;
  int m_nButton;  // 0 left, 1 right
  bool m_bPressed;
  float2 m_position;
};

class MessageMouseWheel : public Message {
 public:
  explicit MessageMouseWheel(int delta) : Message(kMouseWheel), m_nDelta(delta) {}
  void PushEvent(lua_State* L, Lua::LuaComponent* component) override;
  int m_nDelta;
};

class MessageHorizontalWheel : public Message {
 public:
  explicit MessageHorizontalWheel(int delta) : Message(kHorizontalWheel), m_nDelta(delta) {}
  void PushEvent(lua_State* L, Lua::LuaComponent* component) override;
  int m_nDelta;
};

// A text command: words separated by white space, e.g. "ChangeLevel Level1".
class MessageUI : public Message {
 public:
  explicit MessageUI(std::string text) : Message(kText), m_text(std::move(text)) {}
  void PushEvent(lua_State* L, Lua::LuaComponent* component) override;
  std::string m_text;
};

// A contact message names the two objects of a touching pair, once for each
// order of the pair: their handles and the space they touch in (a pair
// never spans two spaces). Every space hands out the same handle values, so
// a handle names an object only together with its space: find the objects
// with ObjectA, ObjectB or PartnerOf, never by asking the spaces in turn.
class ContactMessage : public Message {
 public:
  ContactMessage(int id, int spaceGuid, Handle a, Handle b)
      : Message(id), m_nSpace(spaceGuid), m_ObjectA(a), m_ObjectB(b) {}

  // The objects in their space (dead ones not yet swept too); null when the
  // object or its space is gone.
  GameObject* ObjectA() const { return Ref(m_ObjectA).Resolve(); }
  GameObject* ObjectB() const { return Ref(m_ObjectB).Resolve(); }
  // What the object touches, when it is the pair's first object; null
  // otherwise (the other order comes as a message of its own).
  GameObject* PartnerOf(const GameObject* object) const {
    return object && ObjectA() == object ? ObjectB() : nullptr;
  }

  int m_nSpace;  // the GUID of the space of both objects
  Handle m_ObjectA;
  Handle m_ObjectB;

 private:
  ObjectRef Ref(Handle handle) const {
    ObjectRef ref;
    ref.spaceGuid = m_nSpace;
    ref.handle = handle;
    return ref;
  }
};

class CollisionEnterMessage : public ContactMessage {
 public:
  CollisionEnterMessage(int spaceGuid, Handle a, Handle b) : ContactMessage(kCollisionEnter, spaceGuid, a, b) {}
};

class CollisionMessage : public ContactMessage {
 public:
  CollisionMessage(int spaceGuid, Handle a, Handle b) : ContactMessage(kCollision, spaceGuid, a, b) {}
};

class CollisionExitMessage : public ContactMessage {
 public:
  CollisionExitMessage(int spaceGuid, Handle a, Handle b) : ContactMessage(kCollisionExit, spaceGuid, a, b) {}
};

// Splits a text command into its words at white space.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace Core
