# Fails unless PROGRAM's dynamic symbol table lists the five stack printers.
execute_process(COMMAND nm -D --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D failed on ${PROGRAM}")
endif()
foreach(name _Z14Lua_PrintIndexP9lua_Statei _Z14Lua_PrintTableP9lua_Statei
             _Z13Lua_stackDumpP9lua_State _Z14Lua_stackTraceP9lua_State _Z11PrintIndentv)
  string(FIND "${symbols}" " ${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name} is not exported by ${PROGRAM}")
  endif()
endforeach()
