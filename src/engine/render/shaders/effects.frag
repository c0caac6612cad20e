in vec4 v_color;
in vec2 v_corner;
out vec4 o_color;
void main() {
  float soft = clamp(2.0 * (1.0 - dot(v_corner, v_corner)), 0.0, 1.0);
  o_color = vec4(v_color.rgb, v_color.a * soft);
}
