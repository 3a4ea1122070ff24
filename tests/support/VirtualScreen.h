#pragma once
// A private X server (Xvfb) for one test process, started on a free display
// number and stopped when the object goes. Display() is empty when Xvfb could
// not be started; tests then skip.
#include <sys/types.h>

#include <string>
#include <vector>

namespace TestSupport {

class VirtualScreen {
 public:
  // geometry as Xvfb takes it: "1920x1080x24"; `options` go to Xvfb as
  // they are (for example {"-ardelay", "60000"}).
  explicit VirtualScreen(const std::string& geometry = "1920x1080x24", const std::vector<std::string>& options = {});
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // ":N", or empty when there is no server.
  const std::string& Display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace TestSupport
