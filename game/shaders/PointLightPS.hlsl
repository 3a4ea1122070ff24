// The light pass's pixel shader: one light's share of a pixel.
// Input: the light from PointLightGS; the G-buffer, read texel for texel at
// SV_Position: t0 POSITION (w 0 where there is no surface, the sky
// included), t1 NORMAL, t2 DIFFUSED, t3 SKYDOME (not needed: the sky has no
// position).
// Output: colour x intensity x max(N.L, 0) x (1 - distance / radius)^2 x
// diffuse, alpha 1; drawn adding into "LIGHT". Pixels without a surface,
// or out of the light's reach, are left alone (before the other targets
// are read: most of a light's square is out of its reach).
Texture2D PositionTarget : register(t0);
Texture2D NormalTarget : register(t1);
Texture2D DiffuseTarget : register(t2);
Texture2D SkyTarget : register(t3);

struct PSIn {
  float4 position : SV_Position;
  float3 world : LIGHTPOS;
  float4 colour : LIGHTCOLOR;
  float2 range : LIGHTRANGE;
};

float4 main(PSIn input) : SV_Target {
  int3 texel = int3(input.position.xy, 0);
  float4 surface = PositionTarget.Load(texel);
  float3 toLight = input.world - surface.xyz;
  float distance = length(toLight);
  if (surface.w == 0.0 || distance >= input.range.x) discard;
  float3 normal = NormalTarget.Load(texel).xyz;
  float facing = max(dot(normal, toLight / max(distance, 1e-4)), 0.0);
  float falloff = saturate(1.0 - distance / input.range.x);
  float3 diffuse = DiffuseTarget.Load(texel).rgb;
  return float4(input.colour.rgb * input.range.y * facing * falloff * falloff * diffuse, 1.0);
}
