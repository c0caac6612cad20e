in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec3 a_emissive;
#if LIT
in vec2 a_uv;
in vec4 a_joints;
in vec4 a_weights;
uniform mat4 u_model;
uniform mat4 u_normal_model;
uniform vec4 u_base_color;
uniform vec3 u_emissive_factor;
#if SKINNED
// Per joint three rows of its palette matrix (the fourth is always 0 0 0 1): 64 joints fit an
// OpenGL ES 3.0 vertex stage's 256 uniform vectors beside the light.
uniform vec4 u_joint_rows[MAX_JOINTS * 3];
#endif
#endif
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
#if TEXTURED
out vec3 v_add;
out vec2 v_uv;
out float v_fog;
#endif

vec3 shown_of(vec3 lit) {
  vec3 root = sqrt(lit);
  return 0.9550331 * root + 0.0955068 * sqrt(root) - 0.0511598 * lit;
}

void main() {
#if LIT
#if SKINNED
  vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0);
  for (int k = 0; k < 4; ++k) {
    int j = int(a_joints[k]) * 3;
    float w = a_weights[k];
    r0 += w * u_joint_rows[j];
    r1 += w * u_joint_rows[j + 1];
    r2 += w * u_joint_rows[j + 2];
  }
  vec4 p = vec4(a_position, 1.0);
  vec3 world = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
  vec3 normal = vec3(dot(r0.xyz, a_normal), dot(r1.xyz, a_normal), dot(r2.xyz, a_normal));
#else
  vec3 world = (u_model * vec4(a_position, 1.0)).xyz;
  vec3 normal = mat3(u_normal_model) * a_normal;
#endif
  vec4 albedo = u_base_color * a_color;
  vec3 n = normalize(normal);
  float moon = max(dot(n, -u_moon_direction), 0.0);
  // The sky lights what faces up more than what faces the ground.
  float sky = 0.65 + 0.35 * n.y;
  vec3 light = u_moon_color * moon + u_ambient * sky;
  for (int i = 0; i < MAX_LIGHTS; ++i) {
    if (i >= u_lights) break;
    vec3 to = u_light_position[i] - world;
    float d2 = max(dot(to, to), 1e-6);
    float inverse = inversesqrt(d2);
    float fade = clamp(1.0 - d2 * inverse * u_light_inverse_range[i], 0.0, 1.0);
    light += u_light_color[i] * (fade * fade * max(dot(n, to) * inverse, 0.0));
  }
  vec3 shown = shown_of(clamp(albedo.rgb * light + u_emissive_factor, 0.0, 1.0));
#else
  vec3 world = a_position;
  vec4 albedo = a_color;
  vec3 shown = a_color.rgb;
#endif
  vec3 away = world - u_camera;
  float fog = clamp(sqrt(dot(away, away)) * u_fog.x + u_fog.y, 0.0, 1.0);
#if TEXTURED
  // The texels are in the screen's gamma already and the curve is close to a power, so the
  // shown colour is the texel times the shown light; the glow is added on top.
  vec3 base = shown_of(clamp(albedo.rgb * light, 0.0, 1.0));
  v_color = vec4(base, albedo.a);
  v_add = shown - base;
  v_uv = a_uv;
  v_fog = fog;
#else
  v_color = vec4(mix(shown, u_fog_color, fog), albedo.a);
#endif
  gl_Position = u_view_proj * vec4(world, 1.0);
}
