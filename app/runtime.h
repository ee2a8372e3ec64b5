// The embedded browser runtime (Qt WebEngine): configured once per process before the
// application object exists. The executable also serves as the runtime's helper processes.
#pragma once

#include <QApplication>
#include <QWebEngineProfile>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/switches.h"

namespace quorvex {

// Runs `source` in every page and frame of `profile` at document creation, in the page's
// own world, before the page's scripts.
void AddPageScript(QWebEngineProfile& profile, const std::string& name, const std::string& source);

class TCefApplication {
 public:
  TCefApplication();
  ~TCefApplication();

  // The early `proto` ("http" when empty) and `domain` of the launch.
  void SetSecureOrigin(std::string proto, std::string domain);

  // A script that every page and frame runs at document creation, before its own scripts.
  void setOnWebkitInitializedEvent(std::string name, std::string source);

  // In a helper process (started with the runtime's "--type=" arguments) runs its work and
  // answers false with the exit code in `exit_code`. In the browser process creates the
  // application object, configures the profile and answers true.
  bool StartMainProcess(int argc, char** argv, int* exit_code);

  QWebEngineProfile* Profile() const { return FProfile; }

  // Why the launch's origin was not made a secure one; empty when it was.
  const std::string& SecureOriginNote() const { return FSecureOriginNote; }

 private:
  std::string FProto = "http";
  std::string FDomain;
  std::string FPageScriptName;
  std::string FPageScript;
  std::string FSecureOriginNote;
  // The application object keeps referring to its arguments.
  std::vector<std::string> FArgs;
  std::vector<char*> FArgv;
  int FArgc = 0;
  std::unique_ptr<QApplication> FApplication;
  QWebEngineProfile* FProfile = nullptr;
};

}  // namespace quorvex
