in vec4 v_color;
#if TEXTURED
in vec3 v_add;
in vec2 v_uv;
in float v_fog;
uniform sampler2D u_texture;
uniform vec3 u_fog_shade;
// Below it a fragment is left out (alpha mode MASK); negative for none.
uniform float u_alpha_cutoff;
#endif
out vec4 o_color;
void main() {
#if TEXTURED
  vec4 t = texture(u_texture, v_uv);
  float a = v_color.a * t.a;
  if (a < u_alpha_cutoff) discard;
  o_color = vec4(mix(v_color.rgb * t.rgb + v_add, u_fog_shade, v_fog), a);
#else
  o_color = v_color;
#endif
}
