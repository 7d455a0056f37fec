#include "postrel/PostrelGlobals.h"

#include "postrel/PostrelHost.h"

std::string g_strDataFolder;
std::string g_strStoreName = "~ReriZEZ";

namespace {
IPostrelHost* g_host = nullptr;
}

IPostrelHost* PostrelHost() {
  return g_host;
}
void SetPostrelHost(IPostrelHost* host) {
  g_host = host;
}
