#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qm {

class LinkOutboundSharer;
class OutboundSharePlatform;
class PlatformActions;
class Prompter;
class SystemShare;

// What replaces the application's own prompter, platform actions or documents folder.
struct ScreenServicesOverrides {
    Prompter* prompter = nullptr;        // tests give a scripted one
    PlatformActions* platform = nullptr; // tests give a recording one
    // The folder of stored media and documents; the application's documents folder by default.
    std::function<QString()> documentsDir;
};

// What every screen is handed, made once by the container: the prompter and the platform actions that each
// view model is built with, and outbound sharing through the desktop share sheet. The application's prompter
// is the window's prompt host of the moment (PromptHost::current()), so services made before the window
// exists still reach it; its platform actions are the desktop's.
class ScreenServices {
public:
    using Overrides = ScreenServicesOverrides;

    explicit ScreenServices(Overrides overrides = {});
    ~ScreenServices();
    ScreenServices(const ScreenServices&) = delete;
    ScreenServices& operator=(const ScreenServices&) = delete;

    Prompter& prompter() const { return *m_prompter; }
    PlatformActions& platform() const { return *m_platform; }
    // The desktop share sheet: "Copy link", "Send by e-mail" and, for files, "Save as...".
    SystemShare& shareSheet() const;
    OutboundSharePlatform& fileShareSheet() const;
    // Sends a saved link out in the chosen form through the share sheet.
    LinkOutboundSharer& linkShare() const;

private:
    struct Owned;
    std::unique_ptr<Owned> m_owned;
    Prompter* m_prompter;
    PlatformActions* m_platform;
};

} // namespace qm
