# Writes the shader files given as SOURCES into one header of string constants (OUTPUT), so the
# program holds its shaders and reads no file for them at run time (an Android package reads its
# files another way). A file "world.vert" becomes ud::shaders::kWorldVert. Run with cmake -P.
set(text "// Made from src/engine/render/shaders/ when building; edit those files, not this.\n#pragma once\n\nnamespace ud::shaders {\n")
foreach(file ${SOURCES})
  get_filename_component(name ${file} NAME)
  string(REGEX REPLACE "[._]" ";" words "${name}")
  set(id "k")
  foreach(word ${words})
    string(SUBSTRING ${word} 0 1 first)
    string(SUBSTRING ${word} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND id "${first}${rest}")
  endforeach()
  file(READ ${file} body)
  if(body MATCHES "\\)glsl\"")
    message(FATAL_ERROR "${file} holds the closing mark )glsl\" of the string it is put in")
  endif()
  # The constant starts with a line break, as the shaders did when written in the code.
  string(APPEND text "\ninline constexpr char ${id}[] = R\"glsl(\n${body})glsl\";\n")
endforeach()
string(APPEND text "\n}  // namespace ud::shaders\n")
file(WRITE ${OUTPUT} "${text}")
