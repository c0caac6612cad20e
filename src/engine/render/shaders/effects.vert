in vec3 a_position;
in vec4 a_color;
in vec2 a_corner;
uniform mat4 u_view_proj;
out vec4 v_color;
out vec2 v_corner;
void main() {
  v_color = a_color;
  v_corner = a_corner;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
