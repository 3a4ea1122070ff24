#pragma once
#include <string>

namespace Core {

class Message;

// A system is one of the engine's fixed, ordered services (input, window,
// physics, ...). The engine owns its systems and calls them in the order
// they were added.
class ISystem {
 public:
  virtual ~ISystem() = default;
  // Called once, when the system is added to the engine.
  virtual void Initialize() {}
  // Called once after the script state exists.
  virtual void PostInit() {}
  // Called once a frame with the previous frame's length in seconds.
  virtual void Update(float dt) = 0;
  // Synchronous delivery of a broadcast message; ignore ids you don't handle.
  virtual void ReceiveMessage(Message* message) {}
  virtual std::string GetName() = 0;
  virtual void Shutdown() {}
  virtual bool Reserved() { return false; }
};

}  // namespace Core
