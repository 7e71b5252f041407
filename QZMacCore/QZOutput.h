#pragma once
// Diagnostics: progress lines for development builds, error reports that also reach the log
// listeners other native components of the process registered.

#include <memory>
#include <string>

#include "QZMacCore/Format.h"
#include "QZMacCore/PluginError.h"
#include "platform/Error.h"

namespace qz {

class LogListener {
  public:
    virtual ~LogListener() = default;
    virtual void LogError(const std::string& message, const platform::ErrorPtr& error) = 0;
};

class QZOutput {
  public:
    QZOutput() = delete;

    static bool IsDevelopmentBuild();
    static void SetDevelopmentBuild(bool isDevelopmentBuild);

    static void RegisterLogListener(const std::shared_ptr<LogListener>& listener);
    static void UnregisterLogListener(const std::shared_ptr<LogListener>& listener);

    // Development builds only; formats nothing when the flag is off.
    template <class... Args>
    static void Log(FormatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
        if (!IsDevelopmentBuild()) return;
        WriteLine(format(fmt, args...));
    }

    // A failure without a platform error: wrapped in an error of the application's domain, code -1,
    // whose user information holds the message under "Error reason". A failed request reports it to
    // the game as the plug-in's own error with code kPluginErrorFailed.
    template <class... Args>
    static void LogError(FormatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
        LogRefusalText(kPluginErrorFailed, format(fmt, args...));
    }

    // A refusal of the plug-in's own: logged exactly as LogError above; a failed request reports it to
    // the game with this code, so that no rewording of the message changes what the game sees.
    template <class... Args>
    static void LogRefusal(PluginErrorCode code, FormatString<std::type_identity_t<Args>...> fmt,
                           const Args&... args) {
        LogRefusalText(code, format(fmt, args...));
    }
    static void LogRefusalText(PluginErrorCode code, const std::string& message);

    // A failure the platform reported: logged in development builds, and always passed to every listener.
    static void LogError(const std::string& message, const platform::ErrorPtr& error);

    static std::string GetErrorString(const platform::ErrorPtr& error);

    static void ResetState();

  private:
    static void WriteLine(const std::string& line);
};

}  // namespace qz
