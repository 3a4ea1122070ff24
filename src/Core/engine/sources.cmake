# Engine sources of vt_core (the object model lists its own in ../CMakeLists.txt).
set(VT_CORE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRateController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptPushes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Trace.cpp)
