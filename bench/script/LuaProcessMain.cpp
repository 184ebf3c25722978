// kvr-bench-lua: runs a Lua 5.4 file in a process of its own, as the Lua interpreter does (a new
// state with the standard libraries, the file as the main chunk); the reference side of the
// whole-process interpreter benchmarks. Exits with the chunk's returned integer (its low 8 bits)
// so that the caller can check the work was done, or 255 when the file fails.
//   kvr-bench-lua FILE

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvr-bench-lua FILE\n");
    return 255;
  }
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadfile(L, argv[1]) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    std::fprintf(stderr, "kvr-bench-lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return 255;
  }
  const int exitCode = static_cast<int>(lua_tointeger(L, -1) & 0xFF);
  lua_close(L);
  return exitCode;
}
