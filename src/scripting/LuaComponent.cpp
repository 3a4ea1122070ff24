/*
 * Runs a Lua script for each component, in an environment table of its own that the Lua registry
 * keeps under the number in instance. Load compiles the file, runs it in a fresh environment and
 * calls the script's Initialize; CallFunction finds functions through that environment, and
 * OnRemove calls Shutdown and drops the reference. Failures go to ReportStatus, which logs them,
 * so callers see no Lua error. The shared ScriptSystem provides the Lua state and script folder
 * and lists components, which join when read from text and leave when destroyed. A LuaProxy
 * instead passes its removal on to a global script function.
 */
#include "scripting/LuaComponent.h"

#include <lua.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/debug/ReportSink.h"
#include "Base/util/file/File.h"
#include "Core/types/space/Space.h"
#include "scripting/LuaApi.h"
#include "scripting/LuaState.h"
#include "scripting/binding/LuaBridge.h"

namespace Lua {

// ---------------------------------------------------------------- ScriptSystem

ScriptSystem& GetScriptSystem() {
  // Built on the first call, so it is ready even for a FileInfo constructed during static
  // initialization.
  static ScriptSystem system;
  return system;
}

void ScriptSystem::RegisterComponent(LuaComponent* component) {
  // Null and repeated components are ignored, so reading a component from text twice lists it
  // once.
  if (component && std::find(m_components.begin(), m_components.end(), component) == m_components.end())
    m_components.push_back(component);
}

void ScriptSystem::UnregisterComponent(LuaComponent* component) {
  // A component that was never listed is fine here: nothing matches and nothing is erased. The
  // destructor relies on this.
  m_components.erase(std::remove(m_components.begin(), m_components.end(), component), m_components.end());
}

// ---------------------------------------------------------------- FileInfo

FileInfo::FileInfo(const std::string& file) { SetPath(file); }

void FileInfo::SetPath(const std::string& file) {
  path = file;
  struct stat info;
  const std::string full = GetScriptSystem().GetScriptFolder() + path;
  // A time of 0 means the file could not be examined. Folder and path are joined as they are, so
  // the folder must bring any separator it needs.
  modified = stat(full.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : 0;
}

// ---------------------------------------------------------------- LuaComponent

namespace {
const int kLuaComponentKind = static_cast<int>(EComponent::LuaComponent);

// table[key] with metamethods, for a protected call: (table, key) -> value.
int ProtectedField(lua_State* L) {
  // The protected call has a stack frame of its own, with the table at 1 and the key on top, which
  // lua_gettable replaces with the value.
  lua_gettable(L, 1);
  return 1;
}
}  // namespace

LuaComponent::LuaComponent() : LuaComponent(std::string()) {}

LuaComponent::LuaComponent(const std::string& name) : FileInfo(name + ".lua"), Name(name) {
  m_type = kLuaComponentKind;
  m_typeInfo = GET_TYPE(LuaComponent);
}

// The copy starts with no script instance. Sharing the number would make both components release
// the same registry slot; the copy gets its own through Load.
LuaComponent::LuaComponent(const LuaComponent& other)
    : Core::GameComponent(other), FileInfo(other), Name(other.Name), instance(0) {}

// The instance is left alone: this component keeps the environment it has loaded, if any, until
// the next Load or OnRemove.
LuaComponent& LuaComponent::operator=(const LuaComponent& other) {
  Core::GameComponent::operator=(other);
  FileInfo::operator=(other);
  Name = other.Name;
  return *this;
}

LuaComponent::~LuaComponent() { GetScriptSystem().UnregisterComponent(this); }

// For "Door" the path becomes "Door.lua". Nothing is loaded here; a script already running stays
// in place until Load.
void LuaComponent::SetScript(const std::string& name) {
  Name = name;
  path = name + ".lua";
}

void LuaComponent::Initialize() {
  if (lua_State* L = GetScriptSystem().GetLuaState()) Load(L);
}

void LuaComponent::OnRemove() {
  lua_State* L = GetScriptSystem().GetLuaState();
  if (instance == 0) return;
  if (L) {
    // Shutdown must come before the unref, as CallFunction finds the script through instance.
    // Setting instance to 0 afterwards makes a second OnRemove do nothing.
    CallFunction(L, "Shutdown", 0, 0);
    luaL_unref(L, LUA_REGISTRYINDEX, instance);
  }
  instance = 0;
}

void LuaComponent::Load(lua_State* L) {
  if (!L) return;
  // On a reload the old environment is released first, without calling its Shutdown. If the new
  // file then fails to compile, instance stays 0 and CallFunction just reports that.
  if (instance != 0) {
    luaL_unref(L, LUA_REGISTRYINDEX, instance);
    instance = 0;
  }
  const int top = lua_gettop(L);
  const std::string file = GetScriptSystem().GetScriptFolder() + path;
  if (ReportStatus(L, LoadScriptFile(L, file))) {
    lua_settop(L, top);
    return;
  }
  const int chunk = lua_gettop(L);

  // The environment E reads through to the global table.
  lua_newtable(L);
  // This second table is the metatable of E. It has no __newindex, so globals the script assigns
  // land in E itself, and two components running the same file keep separate variables.
  lua_newtable(L);
  lua_pushstring(L, "__index");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pushstring(L, "this");
  luabridge::push(L, this);
  lua_rawset(L, -3);
  // Two references to E are needed: luaL_ref pops one, and lua_setfenv pops the other, which
  // leaves the chunk on top for the lua_pcall below.
  lua_pushvalue(L, -1);
  instance = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setfenv(L, chunk);

  ReportStatus(L, lua_pcall(L, 0, 0, 0));
  lua_settop(L, top);
  // Comes after the chunk has run, because running it is what defines the script's functions in E.
  CallFunction(L, "Initialize", 0, 0);
}

// The caller pushes nargs arguments first, and they are consumed on every path. On success
// nresults values take their place; on failure nothing does, so a caller expecting results must
// compare the stack top. With a top of 5 and two arguments base is 3: the arguments sit at 4 and
// 5, the instance table goes to 6 and the function to 7.
void LuaComponent::CallFunction(lua_State* L, const char* function, int nargs, int nresults) {
  const int base = lua_gettop(L) - nargs;  // the top once the arguments are consumed
  if (instance == 0) {
    ReportOutput("Error: %s instance has not been loaded%s cannot be called!\n", path.c_str(), function);
    lua_settop(L, base);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, instance);
  if (!lua_istable(L, -1)) {
    ReportOutput("Error: %s instance has not been loaded%s cannot be called!\n", path.c_str(), function);
    lua_settop(L, base);
    return;
  }
  // The environment reads through to the global table, whose __index may
  // raise (a strict-globals guard): the lookup runs protected, and an error
  // in it is reported like a failed call.
  lua_pushcfunction(L, &ProtectedField);
  lua_pushvalue(L, -2);
  lua_pushstring(L, function);
  if (ReportStatus(L, lua_pcall(L, 2, 1, 0))) {
    lua_settop(L, base);
    return;
  }
  // Since the lookup reads through to the globals, a global function of this name is called when
  // the script has none; nil means neither has it.
  if (lua_isnil(L, -1)) {
    ReportOutput("Error: %s does not contain a function named %s, call terminated!\n", path.c_str(), function);
    lua_settop(L, base);
    return;
  }
  for (int i = 1; i <= nargs; ++i) lua_pushvalue(L, base + i);
  const int status = lua_pcall(L, nargs, nresults, 0);
  // A negative nresults such as LUA_MULTRET also ends here, with all results dropped.
  if (ReportStatus(L, status) || nresults <= 0) {
    lua_settop(L, base);
    return;
  }
  // Keep the results in place of the arguments and the instance table.
  for (int i = 0; i < nargs + 1; ++i) lua_remove(L, base + 1);
}

// Returns true when status is a failure. A string message is popped, but an error value of another
// type stays on the stack, so callers must restore the top themselves, as Load and CallFunction
// do.
bool LuaComponent::ReportStatus(lua_State* L, int status) {
  if (status == 0) return false;
  if (lua_gettop(L) > 0 && lua_type(L, -1) == LUA_TSTRING) {
    ReportOutput("Error: %s <-----> %s\n", path.c_str(), lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  switch (status) {
    case LUA_ERRRUN:
    case LUA_ERRERR:
      return true;
    case LUA_ERRSYNTAX:
      ReportError("Error: %s <-----> Syntax error while being compiled\n", path.c_str());
      return true;
    case LUA_ERRMEM:
      ReportOutput("Error: %s <-----> Memory allocation error while loading script\n", path.c_str());
      return true;
    case LUA_ERRFILE:
      ReportOutput("Error: %s <-----> Cannot find/open Lua script\n", path.c_str());
      return true;
    default:
      ReportOutput("Unknown Error encountered in: %s\n", path.c_str());
      return true;
  }
}

// ---------------------------------------------------------------- LuaProxy

void LuaProxy::OnRemove() {
  // Without a space or a Lua state the script side is not told, but the strings below are still
  // cleared.
  GameSpace* space = GetSpace();
  lua_State* L = GetScriptSystem().GetLuaState();
  if (space && L) {
    // Runs while objects are destroyed: a script failure is reported and
    // never leaves this function.
    try {
      luabridge::LuaRef::getGlobal(L, "RemoveComponentFromGameObject")(space->GetName().c_str(),
                                                                        m_owner.GetValue(), m_handle.GetValue());
    } catch (const std::exception& e) {
      ReportOutput("Error: %s\n", e.what());
    }
  }
  m_scriptName.clear();
  m_scriptData.clear();
}

// ---------------------------------------------------------------- text block

void SerializeLuaComponent(File* file, Variable value) {
  // Writes just the name, because SetScript derives the path from it on reading. The depth belongs
  // to the shared Serializer, so it is raised for the nested value and put back before the closing
  // brace.
  if (!file || !value.GetData()) return;
  LuaComponent& component = value.GetValue<LuaComponent>();
  Serializer& s = Serializer::Instance();
  file->Write("%s\n", "LuaComponent");
  const int depth = s.m_depth;
  s.Indent(file, depth);
  file->Write("{\n");
  s.m_depth = depth + 1;
  s.Indent(file, depth + 1);
  file->Write("Name ");
  GET_TYPE(std::string)->Serialize(file, Variable(GET_TYPE(std::string), &component.Name));
  s.m_depth = depth;
  s.Indent(file, depth);
  file->Write("}\n");
}

void DeserializeLuaComponent(File* file, Variable value) {
  if (!file || !value.GetData() || !file->Validate()) return;
  LuaComponent& component = value.GetValue<LuaComponent>();
  file->ReadUntil('{');
  std::string word;
  // The word is read to move past it and is not compared with "Name". If no quoted string follows,
  // the component keeps its previous script.
  Serializer::ReadToken(file, word);  // the member name
  std::string name;
  if (Serializer::ReadQuoted(file, name)) component.SetScript(name);
  file->ReadUntil('\n');  // the rest of the line
  file->ReadUntil('\n');  // the closing brace
  // Reading lists the component but does not run the script; that waits for Initialize.
  GetScriptSystem().RegisterComponent(&component);
}

// Name is visible as a member, but the text form is handled by the two functions above, so that
// reading also sets the path and lists the component.
void RegisterScriptTypes() {
  TypeInfo* info = REGISTER_TYPE_NAMED(LuaComponent, "LuaComponent", false);
  ADD_MEMBER(LuaComponent, Name);
  info->SetSerialize(&SerializeLuaComponent);
  info->SetDeserialize(&DeserializeLuaComponent);
}

}  // namespace Lua

VT_TYPE_MODULE(LuaComponent, 26, &Lua::RegisterScriptTypes);
