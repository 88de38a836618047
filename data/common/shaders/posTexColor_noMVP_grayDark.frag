// The rendered map, darkened and greyed toward the screen's edge around a focus centre, tinted
// by the weather colour and overlaid with noise from a sample texture.
//
//   u_center           focus centre in screen pixels (eases toward touches)
//   u_resolution       visible size in pixels
//   u_io_factor        x: the inner circle (1 on, 0 off), y: the outer circle
//   u_texture1         the sample texture: r grey-dark ramp, g noise grain
//   u_weatherColor1    the weather tint (rain or night)
//   u_weatherColor1Mix how much of the tint is laid over the map, 0..1
//   u_noiseInMix       strength of the noise grain, 0..1
#ifdef GL_ES
precision mediump float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

uniform vec2 u_center;
uniform vec2 u_resolution;
uniform vec2 u_io_factor;
uniform sampler2D u_texture1;
uniform vec4 u_weatherColor1;
uniform float u_weatherColor1Mix;
uniform float u_noiseInMix;

const float kInnerRadius = 0.35;
const float kOuterRadius = 0.75;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);

void main()
{
    vec4 map = texture2D(CC_Texture0, v_texCoord) * v_fragmentColor;

    // Distance from the focus, in units of the screen's shorter side.
    vec2 d = (gl_FragCoord.xy - u_center) / min(u_resolution.x, u_resolution.y);
    float r = length(d);

    // Inside the inner circle the map stays as it is; between the circles it fades to grey;
    // beyond the outer circle it is grey and darkened by the sample ramp.
    float inner = u_io_factor.x * smoothstep(kInnerRadius, kOuterRadius, r);
    float outer = u_io_factor.y * step(kOuterRadius, r);
    vec2 sampleUV = clamp(vec2(r, 0.5), 0.0, 1.0);
    vec4 ramp = texture2D(u_texture1, sampleUV);
    float grey = dot(map.rgb, kLuma);
    vec3 colour = mix(map.rgb, vec3(grey), clamp(inner + outer, 0.0, 1.0));
    colour *= mix(1.0, ramp.r, outer);

    // The weather tint: multiply toward the tint colour.
    colour = mix(colour, colour * u_weatherColor1.rgb, clamp(u_weatherColor1Mix, 0.0, 1.0));

    // Noise grain from the sample texture, tiled over the screen.
    float grain = texture2D(u_texture1, fract(gl_FragCoord.xy / 64.0)).g - 0.5;
    colour += grain * clamp(u_noiseInMix, 0.0, 1.0);

    gl_FragColor = vec4(clamp(colour, 0.0, 1.0), map.a);
}
