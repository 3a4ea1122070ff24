// A stand-in for the browser that answers start-up and makes the first page
// it is asked for, then, at the first command for that page, stops reading
// its commands for good, as a browser that hangs would. It makes the file
// named by $STALLING_BROWSER_MARK when it stops. Speaks the DevTools pipe:
// commands on fd 3, answers and events on fd 4, each a JSON text ended by a
// NUL byte.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void Say(const std::string& text) {
  const std::string message = text + '\0';
  size_t sent = 0;
  while (sent < message.size()) {
    ssize_t n = write(4, message.data() + sent, message.size() - sent);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// The text after `"key":` in a command, up to the next comma or brace.
std::string Field(const std::string& command, const std::string& key) {
  size_t at = command.find("\"" + key + "\":");
  if (at == std::string::npos) return {};
  at += key.size() + 3;
  size_t end = command.find_first_of(",}", at);
  std::string value = command.substr(at, end - at);
  if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

int main() {
  std::string command;
  char c;
  while (read(3, &c, 1) == 1) {
    if (c != '\0') {
      command += c;
      continue;
    }
    if (Field(command, "sessionId") == "S1") break;
    const std::string id = Field(command, "id");
    if (Field(command, "method") == "Target.createTarget") {
      Say(R"({"method":"Target.attachedToTarget","params":{"sessionId":"S1",)"
          R"("targetInfo":{"targetId":"T1","type":"page"},"waitingForDebugger":true}})");
      Say(R"({"id":)" + id + R"(,"result":{"targetId":"T1"}})");
    } else {
      Say(R"({"id":)" + id + R"(,"result":{}})");
    }
    command.clear();
  }
  if (const char* mark = std::getenv("STALLING_BROWSER_MARK")) close(open(mark, O_CREAT | O_WRONLY, 0600));
  for (;;) pause();
}
