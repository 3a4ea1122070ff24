#pragma once
// Registration of every reflected type, once, before the engine exists.
//
// Each module owns its rows in one registration function and adds it with
// its place in the order (the row number of its first type), e.g. in a
// source file of that module which the program links anyway:
//   static void RegisterPhysicsTypes() { REGISTER_TYPE_NAMED(...); ... }
//   VT_TYPE_MODULE(Physics, 29, RegisterPhysicsTypes);
// RegisterReflectedTypes then runs every module in order (equal orders in
// the order they were added).

using TypeModuleFn = void (*)();

// Adds a module's registration function. A module added after the types were
// registered is run at once.
void RegisterModule(const char* name, TypeModuleFn fn, int order);

// Runs every module's registration once; a second call does nothing.
void RegisterReflectedTypes();
// The same; the entry calls it first.
inline void RegisterAllTypes() { RegisterReflectedTypes(); }
bool TypesRegistered();

// The base layer's own rows: the built-in scalars, strings, the int vector,
// Member, the math types, and (last of all) the two enumerations.
void RegisterBaseTypes();
void RegisterEnumTypes();

// Module orders of the base layer's rows.
constexpr int kBaseTypesOrder = 1;
constexpr int kEnumTypesOrder = 54;

struct TypeModuleRegistrar {
  TypeModuleRegistrar(const char* name, TypeModuleFn fn, int order) {
    RegisterModule(name, fn, order);
  }
};

#define VT_TYPE_MODULE(name, order, fn) \
  static ::TypeModuleRegistrar vt_type_module_##name(#name, fn, order)
