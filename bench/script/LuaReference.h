#pragma once

// The Lua 5.4 side of the interpreter benchmarks: a chunk that defines the global function
// bench() and, when the work needs fresh data each time, prepare(); both are compiled once.

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdlib>
#include <string>

class LuaReference {
 public:
  explicit LuaReference(const std::string& chunk) : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    if (luaL_dostring(L_, chunk.c_str()) != LUA_OK) std::abort();
  }
  ~LuaReference() { lua_close(L_); }
  LuaReference(const LuaReference&) = delete;
  LuaReference& operator=(const LuaReference&) = delete;

  // Calls prepare() when the chunk defines it.
  void Prepare() {
    if (lua_getglobal(L_, "prepare") != LUA_TFUNCTION) {
      lua_pop(L_, 1);
      return;
    }
    if (lua_pcall(L_, 0, 0, 0) != LUA_OK) std::abort();
  }
  // Calls bench() and keeps its integer result.
  void Run() {
    lua_getglobal(L_, "bench");
    if (lua_pcall(L_, 0, 1, 0) != LUA_OK) std::abort();
    result_ = lua_tointeger(L_, -1);
    lua_pop(L_, 1);
  }
  lua_Integer Result() const { return result_; }

 private:
  lua_State* L_;
  lua_Integer result_ = 0;
};
