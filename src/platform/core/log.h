#pragma once
// The engine's log: three levels, written to stderr and kept in a capture that tests
// and the headless driver read back.
#include <string>
#include <string_view>
#include <vector>

namespace lifespan {

enum class LogLevel { Info, Warning, Error };

const char* logLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);

  // The lines written since the last clear, oldest first (at most the newest 4,096).
  // The returned reference lives until the next write or clear.
  static const std::vector<LogLine>& lines();
  // Moves the captured lines out and empties the capture.
  static std::vector<LogLine> take();
  static void clear();
  // True when a captured line has exactly this text (at any level).
  static bool contains(std::string_view text);
  static bool contains(LogLevel level, std::string_view text);

  // Echo to stderr: on for the game, off for tests and the driver (which report lines
  // through the capture instead).
  static void setEcho(bool echo);
  static bool echo();

  // The log belongs to the game's thread: a thread working beside it keeps its lines
  // in a Held (through a Scope on that thread), which the game's thread writes out
  // later, in order, with release().
  class Held {
   public:
    class Scope {
     public:
      explicit Scope(Held& into);
      ~Scope();
      Scope(const Scope&) = delete;
      Scope& operator=(const Scope&) = delete;

     private:
      Held* outer_;
    };
    void release();

   private:
    friend class Log;
    std::vector<LogLine> lines_;
  };
};

}  // namespace lifespan
