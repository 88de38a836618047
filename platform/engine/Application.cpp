/*
 * Holds two process-wide values, the current Application and the language code; a newer instance
 * takes over the pointer, and destroying an older one leaves it alone.
 */
#include "engine/Application.h"

namespace engine {
namespace {
Application* g_app = nullptr;
int g_languageCode = 0;
}  // namespace

Application::Application() { g_app = this; }
Application::~Application() {
    if (g_app == this) g_app = nullptr;
}
Application* Application::getInstance() { return g_app; }
int Application::getCurrentLanguageCode() { return g_languageCode; }
void Application::setCurrentLanguageCode(int code) { g_languageCode = code; }

}  // namespace engine
