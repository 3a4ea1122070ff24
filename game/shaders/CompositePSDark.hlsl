// The game's composite: turns the G-buffer, the lights, the debug lines and
// the particles into the picture on the back buffer.
// Input, each read texel for texel at the pixel's own position (Load at
// SV_Position; all targets are the window's size):
//   t0 POSITION, t1 NORMAL (not needed here), t2 DIFFUSED, t3 SKYDOME,
//   t4 EMITTED, t5 DEBUGDRAW, t6 LIGHT, t7 PARTICLE.
// The picture: a dark arena lit by its lights and glows. DIFFUSED x a low
// ambient + LIGHT + EMITTED + SKYDOME; the debug lines laid over where
// DEBUGDRAW has alpha; then the particles over everything (PARTICLE holds
// colour already weighted by alpha, and its accumulated alpha).
// Output: that colour, alpha 1 (so whatever blend mode the particles left
// bound gives the same picture).
Texture2D PositionTarget : register(t0);
Texture2D NormalTarget : register(t1);
Texture2D DiffuseTarget : register(t2);
Texture2D SkyTarget : register(t3);
Texture2D EmittedTarget : register(t4);
Texture2D DebugTarget : register(t5);
Texture2D LightTarget : register(t6);
Texture2D ParticleTarget : register(t7);

static const float Ambient = 0.12;

struct PSIn {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
};

float4 main(PSIn input) : SV_Target {
  int3 texel = int3(input.position.xy, 0);
  float3 colour = DiffuseTarget.Load(texel).rgb * Ambient + LightTarget.Load(texel).rgb +
                  EmittedTarget.Load(texel).rgb + SkyTarget.Load(texel).rgb;
  float4 debug = DebugTarget.Load(texel);
  colour = lerp(colour, debug.rgb, saturate(debug.a));
  float4 particles = ParticleTarget.Load(texel);
  colour = particles.rgb + colour * (1.0 - saturate(particles.a));
  return float4(saturate(colour), 1.0);
}
