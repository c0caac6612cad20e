in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec3 a_emissive;
uniform mat4 u_view_proj;
uniform vec3 u_camera;
uniform vec3 u_moon_direction;
uniform vec3 u_moon_color;
uniform vec3 u_ambient;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
uniform int u_lights;
uniform vec3 u_light_position[MAX_LIGHTS];
uniform vec3 u_light_color[MAX_LIGHTS];
uniform float u_light_inverse_range[MAX_LIGHTS];
out vec4 v_color;
void main() {
  vec3 shown = a_color.rgb;
#if LIT
    vec3 n = normalize(a_normal);
    float moon = max(dot(n, -u_moon_direction), 0.0);
    // The sky lights what faces up more than what faces the ground.
    float sky = 0.65 + 0.35 * n.y;
    vec3 light = u_moon_color * moon + u_ambient * sky;
    for (int i = 0; i < MAX_LIGHTS; ++i) {
      if (i >= u_lights) break;
      vec3 to = u_light_position[i] - a_position;
      float d2 = max(dot(to, to), 1e-6);
      float inverse = inversesqrt(d2);
      float fade = clamp(1.0 - d2 * inverse * u_light_inverse_range[i], 0.0, 1.0);
      light += u_light_color[i] * (fade * fade * max(dot(n, to) * inverse, 0.0));
    }
    vec3 lit = clamp(a_color.rgb * light + a_emissive, 0.0, 1.0);
    vec3 root = sqrt(lit);
    shown = 0.9550331 * root + 0.0955068 * sqrt(root) - 0.0511598 * lit;
#endif
  vec3 away = a_position - u_camera;
  float fog = clamp(sqrt(dot(away, away)) * u_fog.x + u_fog.y, 0.0, 1.0);
  v_color = vec4(mix(shown, u_fog_color, fog), a_color.a);
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
