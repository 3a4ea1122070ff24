#pragma once
// The undo history: every change a member editor makes is recorded as a
// typed command holding the value from before the change and the identity
// of the changed value (a MemberRef, never an address). Undo writes the old
// value back exactly as stored (no clamping, no notification), except that
// a Transform's pose also goes through the Transform's setters so its world
// matrix follows. A command whose target no longer resolves writes nothing
// and is dropped like any other. There is no redo.
#include <memory>
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "editor/internal/MemberRef.h"

namespace Editor {

class Command {
 public:
  Command();
  virtual ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Does nothing: the widget has already changed the value.
  virtual void Execute() {}
  // Writes the stored old value back into the target when it resolves.
  virtual void Undo() = 0;

  // Commands alive in the process (the history owns them all).
  static int LiveCount();

  std::string m_objectName;
  std::string m_memberName;
};

class UndoableCommand : public Command {
 public:
  explicit UndoableCommand(const MemberRef& target) : m_target(target) {}
  const MemberRef& Target() const { return m_target; }

 protected:
  // Each typed command points this at its own stored value.
  void* m_pOldValue = nullptr;
  MemberRef m_target;
};

// A command that assigns one stored value of type T to its target.
template <class T>
class ValueCommand : public UndoableCommand {
 public:
  ValueCommand(const T& old, const MemberRef& target) : UndoableCommand(target), m_old(old) {
    m_pOldValue = &m_old;
  }
  void Undo() override {
    if (T* value = static_cast<T*>(m_target.Resolve())) *value = m_old;
  }
  const T& Old() const { return m_old; }

 protected:
  T m_old;
};

class IntCommand : public ValueCommand<int> {
 public:
  using ValueCommand::ValueCommand;
};
class FloatCommand : public ValueCommand<float> {
 public:
  using ValueCommand::ValueCommand;
};
class BoolCommand : public ValueCommand<bool> {
 public:
  using ValueCommand::ValueCommand;
};
class Float3Command : public ValueCommand<float3> {
 public:
  using ValueCommand::ValueCommand;
};
class Float4Command : public ValueCommand<float4> {
 public:
  using ValueCommand::ValueCommand;
};
class StringCommand : public ValueCommand<std::string> {
 public:
  using ValueCommand::ValueCommand;
};

// The target is a "Sphere" value; the radius is written back.
class SphereCommand : public UndoableCommand {
 public:
  SphereCommand(float oldRadius, const MemberRef& target);
  void Undo() override;

 private:
  float m_fOldRadius;
};

// The target is a "Box" value; its half extents are written back.
class BoxCommand : public UndoableCommand {
 public:
  BoxCommand(const float4& oldHalfExtents, const MemberRef& target);
  void Undo() override;

 private:
  float4 m_oldHalfExtents;
};

// The target is a "Capsule" value; both points and the radius go back.
class CapsuleCommand : public UndoableCommand {
 public:
  CapsuleCommand(const float4& oldTop, const float4& oldBottom, float oldRadius,
                 const MemberRef& target);
  void Undo() override;

 private:
  struct Old {
    float4 top;
    float4 bottom;
    float radius;
  } m_old;
};

// The target is a Transform's "Position"; undoing writes it and then, when
// the owner object still resolves, runs its Transform's setters so the
// world matrix is rebuilt at once.
class TransformCommand : public UndoableCommand {
 public:
  TransformCommand(const float4& oldTranslation, const quaternion& oldRotation,
                   const float4& oldScale, const MemberRef& target, const ObjectRef& owner);
  void Undo() override;

 private:
  Position m_old;
  ObjectRef m_owner;
};

// The recorded commands, oldest first; owns them.
class CommandHistory {
 public:
  void Append(std::unique_ptr<Command> command);
  // Names the newest command (right after each append).
  void NameNewest(const std::string& objectName, const std::string& memberName);
  // Undoes the newest command and drops it; nothing when empty.
  void Undo();
  void Clear();
  const std::vector<std::unique_ptr<Command>>& Commands() const { return m_commands; }
  int Count() const { return static_cast<int>(m_commands.size()); }

 private:
  std::vector<std::unique_ptr<Command>> m_commands;
};

}  // namespace Editor
