in vec2 a_pos;
in vec2 a_uv;
in vec4 a_color;
in vec2 a_local;
in vec3 a_shape;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
out vec3 v_shape;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_local = a_local;
  v_shape = a_shape;
  gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
