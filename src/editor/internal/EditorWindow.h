#pragma once
// The base of the editor's four windows (Hierarchy, Inspector, ObjEdit,
// Project). A window draws only while it is both active and visible: the
// editor's on switch sets every window active or inactive, the Setting menu
// shows and hides them one by one. A hidden window stays active.
namespace Editor {

class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // Prepares the window; true when it is ready.
  virtual bool Init() = 0;
  // Draws the window (and its companion windows) when active and visible.
  virtual void Draw() = 0;
  virtual bool IsActive() = 0;
  virtual void SetActive(bool active) = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
};

// The active and visible bytes every window keeps (inactive and visible at
// start).
class EditorWindowBase : public EditorWindow {
 public:
  bool IsActive() override { return m_bActive; }
  void SetActive(bool active) override { m_bActive = active; }
  bool IsVisible() override { return m_bVisible; }
  void SetVisible(bool visible) override { m_bVisible = visible; }

 protected:
  bool Shown() const { return m_bActive && m_bVisible; }

 private:
  bool m_bActive = false;
  bool m_bVisible = true;
};

}  // namespace Editor
