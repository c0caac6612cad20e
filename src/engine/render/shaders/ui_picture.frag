in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
in vec3 v_shape;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
  vec2 q = abs(v_local) - v_shape.xy + vec2(v_shape.z);
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - v_shape.z;
  float cover = clamp(0.5 - d, 0.0, 1.0);
  vec4 c = texture(u_texture, v_uv) * v_color;
  o_color = vec4(c.rgb, c.a * cover);
}
