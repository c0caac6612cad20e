// Compiling and linking the renderers' shader programs.
#include "engine/render/gl_program.h"

namespace ud {
namespace {

// Gives 0 on failure, which is never a shader's name, with the driver's log in `error`; on success
// `error` is left as it was.
GLuint compile(GLenum type, const std::string& source, std::string& error) {
  GLuint s = glCreateShader(type);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled, so it reads as an empty string even if the driver writes nothing; a longer log
    // is cut at 1023 characters.
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

// Both world stages read an int uniform: ES wants a uniform's precision the same in each.
std::string shader_head(bool gles) {
  return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
}

Result<GLuint> link_program(const std::string& vertex, const std::string& fragment,
                            const std::vector<std::pair<GLuint, const char*>>& attributes) {
  std::string error;
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return Result<GLuint>::Error("vertex shader: " + error);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return Result<GLuint>::Error("fragment shader: " + error);
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // A binding takes effect only at the next link, so these must come before glLinkProgram.
  for (const auto& [location, name] : attributes) glBindAttribLocation(program, location, name);
  glLinkProgram(program);
  // While attached, the stages are only marked for deletion and go with the program, so the
  // failure path below needs to delete nothing but the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    glDeleteProgram(program);
    return Result<GLuint>::Error(std::string("shader program: ") + log);
  }
  return program;
}

}  // namespace ud
