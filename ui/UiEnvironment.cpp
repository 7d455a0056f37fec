#include "ui/UiEnvironment.h"

namespace {
UiEnvironment g_env;
}

void SetUiEnvironment(const UiEnvironment& env) {
  g_env = env;
}

int UiLanguageOffset() {
  return g_env.languageOffset ? g_env.languageOffset() : 0;
}

bool UiAlwaysOnTop() {
  return g_env.alwaysOnTop ? g_env.alwaysOnTop() : false;
}

std::string UiText(int number) {
  if (g_env.loadText) return g_env.loadText(number);
  switch (number) {
    case 150:
      return "OK";
    case 151:
      return "Exit";
    default:
      return {};
  }
}
