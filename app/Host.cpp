#include "Host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "Platform/Android/JniBridge.h"
#include "Sound/SoundStream.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"
#include "android/AudioTrack.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "clock/Clock.h"
#include "engine/AppEntry.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/InputDriver.h"
#include "engine/InputScript.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/ParticleSystem.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SimpleAudioEngine.h"
#include "engine/ui/EditBox.h"
#include "sdk/Vesper.h"

#if GAME_HOST_COVERAGE
extern "C" void __gcov_dump(void);
#endif

namespace host {
namespace {
// 2026-01-01 00:00:00 UTC: every run starts at the same wall time.
constexpr int64_t kWallStart = 1767225600LL * 1000000;

bool makeDirs(const std::string& path) {
    std::string cur;
    std::stringstream ss(path);
    if (!path.empty() && path[0] == '/') cur = "/";
    for (std::string part; std::getline(ss, part, '/');) {
        if (part.empty()) continue;
        cur += part + "/";
        if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// A folder the game can write into: made when missing, then a file written and removed in it (a
// file or a read-only folder in its place, a full disk, is found before the game starts).
bool usableFolder(const std::string& path, std::string* why) {
    if (!makeDirs(path)) {
        *why = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "cannot create " + path + ": it is not a folder";
        return false;
    }
    const std::string probe = path + "/.host_probe~";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    const bool written = f && std::fputc('x', f) != EOF && std::fflush(f) == 0;
    const int err = errno;
    if (f) std::fclose(f);
    std::remove(probe.c_str());
    if (!written) {
        *why = "cannot write in " + path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

// The tables the boot task reads before the title: without them no screen can be made. A package
// read through the game's archive layer that lacks one is refused before the first frame.
const char* const kStartupTables[] = {
    "game_field/config/globalInitConfig.slk",
    "game_field/config/language.slk",
    "game_field/config/audiolist.slk",
    "game_field/config/stageInfo.slk",
};

std::string missingStartupTables() {
    if (!CCFileUtilsPack::sharedFileUtilsPack()) return {};
    std::string missing;
    for (const char* table : kStartupTables) {
        ssize_t size = 0;
        unsigned char* data = engine::FileUtils::getInstance()->getFileData(table, "rb", &size);
        std::free(data);
        if (data && size > 0) continue;
        missing += (missing.empty() ? "" : ", ") + std::string(table);
    }
    return missing;
}

size_t countNodes(const engine::Node* n) {
    size_t c = 1;
    for (const engine::Node* k : n->getChildren()) c += countNodes(k);
    return c;
}
}  // namespace

void Host::note(const std::string& what) {
    char head[64];
    std::snprintf(head, sizeof head, "[frame %d t=%llu] ", _frame,
                  static_cast<unsigned long long>(platform::clock::monotonicMillis()));
    _trace.push_back(head + what);
    if (_echo) std::printf("%s\n", _trace.back().c_str());
}

// The picture of the frame just drawn, as the software renderer composes it.
void Host::writePicture(const std::string& outDir) {
    if (outDir.empty()) {
        note("picture not written: no output folder");
        return;
    }
    std::string folder = outDir + "/frames";
    if (folder[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) folder = std::string(cwd) + "/" + folder;
    }
    char name[48];
    std::snprintf(name, sizeof name, "%sframe_%05d.png", _relaunch ? "relaunch_" : "", _frame);
    if (!makeDirs(folder) || !engine::Renderer::getInstance()->saveFrame(folder + "/" + name)) {
        note(std::string("picture ") + name + " cannot be written");
        return;
    }
    note(std::string("picture frames/") + name);
}

void Host::background(engine::Application* app) {
    if (_inBackground) return;
    _inBackground = true;
    note("app goes to the background");
    if (app) {
        app->applicationDidEnterBackground();
    } else {
        engine::Director::getInstance()->stopAnimation();
        engine::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    }
}

void Host::foreground(engine::Application* app) {
    if (!_inBackground) return;
    _inBackground = false;
    note("app comes back to the foreground");
    if (app) {
        app->applicationWillEnterForeground();
    } else {
        engine::Director::getInstance()->startAnimation();
        engine::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    }
}

bool Host::writeTrace(const std::string& outDir) {
    if (outDir.empty()) return true;
    const std::string path = outDir + "/trace.txt";
    std::ofstream out(path, std::ios::binary | (_relaunch ? std::ios::app : std::ios::trunc));
    for (const std::string& l : _trace) out << l << "\n";
    out.flush();
    if (!out) {
        _error = "cannot write " + path;
        return false;
    }
    if (_echo) std::printf("trace written to %s\n", path.c_str());
    return true;
}

// The phone kills the app: nothing of the game runs again and nothing is torn down, so its files
// stay as the frames so far left them (the file manager's lockstep lets no task run between
// frames). Only the host's own outputs are finished.
void Host::kill(const std::string& outDir) {
    note("kill: the process ends here without a teardown");
    note("end: " + std::to_string(_framesRun) + " frames ran; killed");
    android::JavaSide::get().audio().setSink(nullptr, android::AudioDrive::Manual);  // closes the WAV
    const bool written = writeTrace(outDir);
    if (!written) std::fprintf(stderr, "host: %s\n", _error.c_str());
    std::fflush(nullptr);
#if GAME_HOST_COVERAGE
    __gcov_dump();  // a process ended by _exit writes no counters of its own
#endif
    ::_exit(written ? kExitDone : kExitOutput);
}

int Host::run(const Options& opt) {
    _trace.clear();
    _error.clear();
    _frame = 0;
    _framesRun = 0;
    _echo = opt.echo;
    _inBackground = false;
    _relaunch = opt.relaunch;
    platform::clock::useSimulated(kWallStart, 0);
    const bool lockstepBefore = CFileManagerLight::FrameLockstep();
    const bool drivenBefore = SoundStream::FrameDrivenTicks();
    const bool durableBefore = CFileManagerLight::DurableWrites();
    CFileManagerLight::SetFrameLockstep(true);
    CFileManagerLight::SetLockstepFrame(0);  // the launch
    SoundStream::SetFrameDrivenTicks(true);
    // The out folder is a scratch folder and a kill is a process end, which keeps what was
    // written: a flush to the disk guards against a power cut only, and in lockstep each frame
    // with a write would wait for it (on a busy disk tens of ms a flush).
    CFileManagerLight::SetDurableWrites(false);
    struct Restore {
        bool lockstep, driven, durable;
        ~Restore() {
            CFileManagerLight::SetLockstepFrame(0);
            CFileManagerLight::SetFrameLockstep(lockstep);
            SoundStream::SetFrameDrivenTicks(driven);
            CFileManagerLight::SetDurableWrites(durable);
        }
    } restore{lockstepBefore, drivenBefore, durableBefore};
    if (_relaunch) note("relaunch: the writable folder of the last run is kept");

    std::string scriptText = opt.scriptText;
    if (!opt.scriptPath.empty()) {
        std::ifstream in(opt.scriptPath, std::ios::binary);
        if (!in) {
            note("input script '" + opt.scriptPath + "' cannot be read; running without input");
        } else {
            std::ostringstream ss;
            ss << in.rdbuf();
            scriptText = ss.str();
        }
    }
    engine::InputScript script = engine::InputScript::parse(scriptText);
    for (const std::string& e : script.errors) {
        note("script " + e + " (line skipped)");
        // The console learns of a skipped line also without the trace's echo.
        if (!_echo) std::fprintf(stderr, "host: script %s (line skipped)\n", e.c_str());
    }
    std::srand(script.seed);
    engine::ParticleSystem::seedRandom(script.seed);

    std::string writable;
    if (!opt.outDir.empty()) {
        // The phone's app data folder is a full path: the file layer reads a relative one as a
        // packaged file's, so a relaunch would not find what the last run wrote.
        std::error_code ec;
        writable = (std::filesystem::absolute(opt.outDir, ec) / "writable").lexically_normal().string();
        if (ec) writable = opt.outDir + "/writable";
        if (!_relaunch) {
            std::filesystem::remove_all(writable, ec);
            std::filesystem::remove_all(opt.outDir + "/frames", ec);
        }
        if (!usableFolder(writable, &_error)) {
            std::fprintf(stderr, "host: %s\n", _error.c_str());
            return kExitOutput;
        }
    }
    const int picturesEvery = opt.picturesEvery >= 0 ? opt.picturesEvery : script.picturesEvery;
    const bool pictures = picturesEvery > 0 || std::any_of(script.commands.begin(), script.commands.end(),
                                                           [](const engine::InputCommand& c) {
                                                               return c.kind == engine::InputCommand::Kind::Picture;
                                                           });
    if (pictures && !opt.outDir.empty()) {
        std::error_code ec;
        const std::string frames = (std::filesystem::absolute(opt.outDir, ec) / "frames").lexically_normal().string();
        if (!usableFolder(frames, &_error)) {
            std::fprintf(stderr, "host: %s\n", _error.c_str());
            return kExitOutput;
        }
    }
    std::string wavPath = opt.wavPath;
    if (wavPath.empty() && !script.wavName.empty()) {
        if (opt.outDir.empty()) note("sound file '" + script.wavName + "' not written: no output folder");
        else wavPath = opt.outDir + "/" + script.wavName;
    }
    std::shared_ptr<android::AudioSink> sound = std::make_shared<android::NullSink>();
    if (!wavPath.empty()) {
        auto wav = std::make_shared<android::WavFileSink>(wavPath);
        if (!wav->ok()) {
            _error = "cannot write " + wavPath;
            std::fprintf(stderr, "host: %s\n", _error.c_str());
            return kExitOutput;
        }
        note("sound written to " + std::filesystem::path(wavPath).filename().string());
        sound = std::move(wav);
    }
    delete engine::FileUtils::getInstance();  // the default instance is replaced by the package folder
    engine::FileUtils::setDelegate(new engine::FileUtilsFolder(opt.packageDir, writable));
    struct stat st;
    if (opt.packageDir.empty() || ::stat(opt.packageDir.c_str(), &st) != 0)
        note("package folder '" + opt.packageDir + "' is missing; no game file can be read");

    auto oldSink = engine::setLogSink([this](const std::string& line) { note("log: " + line); });
    auto oldBox = engine::setMessageBoxHandler(
        [this](const engine::MessageBoxRecord& r) { note("message box [" + r.title + "] " + r.message); });
    // The keyboard's answers, in turn; once they are used up a box is cancelled. Without answers no
    // handler is installed: every box is cancelled, as the engine does with none.
    size_t answered = 0;
    std::optional<engine::ui::EditBox::InputHandler> oldInput;
    if (!opt.editAnswers.empty())
        oldInput = engine::ui::EditBox::setInputHandler(
            [this, &opt, &answered](const engine::ui::EditBox::InputRequest& r, std::string* answer) {
                if (answered >= opt.editAnswers.size()) {
                    note("edit box \"" + r.title + "\": cancelled");
                    return false;
                }
                *answer = opt.editAnswers[answered++];
                note("edit box \"" + r.title + "\": answered \"" + *answer + "\"");
                return true;
            });

    // The Java side of the phone: its file reader serves the package folder; then the library's
    // load hook runs, as when the runtime loads the game's native library.
    android::JavaSide::get().reset();
    android::JavaSide::get().with([&](android::JavaState& j) {
        j.packageDir = opt.packageDir;
        // The package folder is also the installed package path, where the archives lie.
        j.obbDir = opt.packageDir.empty() ? std::string() : opt.packageDir + "/";
        j.filesDir = writable;
    });
    // The mixer writes its tracks on the frame's own thread, so the mix consumes as it is written.
    android::AudioTracks& audio = android::JavaSide::get().audio();
    audio.setSink(sound, android::AudioDrive::OnWrite);
    JavaVM* vm = android::Vm::get().javaVm();
    JNI_OnLoad(vm, nullptr);
    note("native library loaded (JNI_OnLoad)");
    // The sign-in class's native result entry, found by its JNI name as a VM finds it.
    auto* signInEntry = reinterpret_cast<android::JavaSide::SignInEntry>(
        dlsym(RTLD_DEFAULT, "Java_com_brambleworks_quillwake_auth_PlatformSignInHelper_nativeExecuteSignInCallback"));
    android::JavaSide::get().setSignInEntry(signInEntry);
    int stopsBefore = android::JavaSide::get().with([](android::JavaState& j) { return j.stopCalls; });
    int signInsAnswered = 0;
    // Bounded: a server that sends no marks costs this much real time per frame that sends.
    NVesper::SetLockstepWait(opt.onlineLockstep ? 2000 : 0);

    engine::Director* director = engine::Director::getInstance();
    engine::Renderer::getInstance()->attach(director);
    director->setOpenGLView(
        engine::GLView::createWithRect("game", engine::Rect(0, 0, script.frameWidth, script.frameHeight)));
    note("screen " + std::to_string(static_cast<int>(script.frameWidth)) + " x " +
         std::to_string(static_cast<int>(script.frameHeight)));

    std::unique_ptr<engine::Application> app(opt.makeApplication ? opt.makeApplication()
                                                                 : engine::createGameApplication());
    int rc = 0;
    if (app) {
        note("launch");
        if (!app->applicationDidFinishLaunching()) {
            note("launch failed");
            rc = kExitLaunchFailed;
        } else if (const std::string missing = missingStartupTables(); !missing.empty()) {
            _error = "the package '" + opt.packageDir + "' lacks the start-up tables " + missing;
            note("package refused: it lacks the start-up tables " + missing);
            rc = kExitUsage;
        }
    } else {
        note("no game linked: running an empty scene");
        director->runWithScene(engine::Scene::create());
    }

    long step = script.stepMicros;
    if (step <= 0) step = std::lround(director->getAnimationInterval() * 1e6);
    if (step <= 0) step = 16667;
    if (rc == 0) note("frames of " + std::to_string(step) + " us, at most " + std::to_string(script.maxFrames));

    size_t next = 0;
    std::string why = rc == 0            ? "the script's frame limit"
                      : rc == kExitUsage ? "the package was refused"
                                         : "the launch failed";
    auto driver = std::make_unique<engine::InputDriver>();
    for (int f = 1; rc == 0 && f <= script.maxFrames; ++f) {
        _frame = f;
        // A file task queued in this frame is delivered in the next one, wherever in the frame
        // it is queued.
        CFileManagerLight::SetLockstepFrame(f);
        const int signIns = android::JavaSide::get().with([](android::JavaState& j) { return j.signInCalls; });
        if (!opt.signInToken.empty() && signIns > signInsAnswered) {
            signInsAnswered = signIns;
            // The token is a secret: the trace says only that the sign-in was answered.
            note("sign-in answered with the host's token");
            android::JavaSide::get().deliverSignInResult(0, opt.signInToken);
        }
        driver->beginFrame();
        bool wantPicture = false;
        bool quit = false;
        for (; next < script.commands.size() && script.commands[next].frame <= f; ++next) {
            const engine::InputCommand& c = script.commands[next];
            using K = engine::InputCommand::Kind;
            if (c.kind == K::Quit) {
                note("quit");
                quit = true;
                break;
            }
            if (c.kind == K::Kill) kill(opt.outDir);
            if (c.kind == K::Picture) {
                wantPicture = true;
            } else if (c.kind == K::Background) {
                background(app.get());
            } else if (c.kind == K::Foreground) {
                foreground(app.get());
            } else {
                note("input: " + c.text);
                driver->apply(c);
            }
        }
        if (quit) {
            why = "quit";
            break;
        }
        platform::clock::advanceMicros(static_cast<uint64_t>(step));
        director->mainLoop(static_cast<float>(step) / 1e6f);
        _framesRun = f;
        if (opt.onFrame) opt.onFrame(f);
        if (director->isEnded()) {
            note("the director has ended");
            why = "the director has ended";
            break;
        }
        if (wantPicture || (picturesEvery > 0 && f % picturesEvery == 0)) writePicture(opt.outDir);
        if (android::JavaSide::get().with([](android::JavaState& j) { return j.stopCalls; }) != stopsBefore) {
            note("the Java side was asked to stop the application");
            why = "the game stopped the application";
            break;
        }
    }
    if (rc == 0) {
        engine::Scene* s = director->getRunningScene();
        note("stopped after " + std::to_string(_framesRun) + " frames; " +
             (s ? "running scene has " + std::to_string(countNodes(s)) + " nodes" : std::string("no running scene")));
    }

    driver.reset();
    engine::Renderer::destroyInstance();
    engine::Director::destroyInstance();
    app.reset();
    engine::FileUtils::destroyInstance();
    engine::SimpleAudioEngine::end();
    JNI_OnUnload(vm, nullptr);
    NVesper::SetLockstepWait(0);
    audio.setSink(nullptr, android::AudioDrive::Manual);  // closes the sound file
    engine::setMessageBoxHandler(oldBox);
    if (oldInput) engine::ui::EditBox::setInputHandler(*oldInput);
    engine::setLogSink(oldSink);
    note("end: " + std::to_string(_framesRun) + " frames ran; " + why);

    if (!writeTrace(opt.outDir)) {
        std::fprintf(stderr, "host: %s\n", _error.c_str());
        return kExitOutput;
    }
    if (rc == kExitUsage) std::fprintf(stderr, "host: %s\n", _error.c_str());
    return rc;
}

}  // namespace host
