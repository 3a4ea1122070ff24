// The geometry pass's pixel shader: fills the six G-buffer targets.
// Input: t0 diffuse texture (the renderable's texture name; for the sky the
// default texture), t1 normal map, t2 glow mask; surfaces are sampled
// through s6 (trilinear, wrapped: model uvs run past 1 to tile), the sky
// through s0 (point, clamped). b2 material: sky flag, emissive colour.
// In place of a diffuse texture the renderable names but the game could not
// read, the frame binds a marker whose texels are -1, a value no image file
// holds: the surface then shows a magenta and black checker, glowing
// faintly so that it shows in the dark too. Any texel a file holds,
// transparent black included, is drawn as it is. A normal or glow texture
// that could not be read is not bound and reads zero: a zero normal texel
// means a flat surface.
// Output, one target each:
//   0 POSITION  world position, w 1 where there is a surface
//   1 NORMAL    the normal-mapped world normal, w 1
//   2 DIFFUSED  diffuse x vertex colour (or the checker), w 1
//   3 SPECULAR  a fixed shininess (nothing reads it yet)
//   4 EMITTED   glow mask x emissive colour (plus half the checker), w 1
//   5 SKYDOME   0
// With the sky flag set only SKYDOME gets a colour, the diffuse texel
// alone; the other five stay zero so that no light falls on the sky.
cbuffer Material : register(b2) {
  float3 EyePosition;
  float SkyFlag;
  float4 EmissiveColour;
  float Levitation;
};

Texture2D DiffuseMap : register(t0);
Texture2D NormalMap : register(t1);
Texture2D GlowMap : register(t2);
SamplerState PointClamp : register(s0);
SamplerState TrilinearWrap : register(s6);

struct PSIn {
  float4 position : SV_Position;
  float3 world : WORLDPOS;
  float3 normal : NORMAL;
  float3 tangent : TANGENT;
  float2 uv : TEXCOORD0;
  float4 colour : COLOR;
};

struct PSOut {
  float4 position : SV_Target0;
  float4 normal : SV_Target1;
  float4 diffuse : SV_Target2;
  float4 specular : SV_Target3;
  float4 emitted : SV_Target4;
  float4 sky : SV_Target5;
};

static const float CheckerCells = 8.0;
static const float3 CheckerColour = float3(1.0, 0.0, 1.0);

float3 MissingTextureChecker(float2 uv) {
  float2 cell = floor(uv * CheckerCells);
  return frac((cell.x + cell.y) * 0.5) > 0.25 ? CheckerColour : float3(0.0, 0.0, 0.0);
}

float3 SurfaceNormal(PSIn input) {
  float3 n = normalize(input.normal);
  float3 texel = NormalMap.Sample(TrilinearWrap, input.uv).rgb;
  float3 t = input.tangent - n * dot(input.tangent, n);
  if (all(texel == 0.0) || dot(t, t) < 1e-8) return n;
  t = normalize(t);
  float3 b = cross(n, t);
  float3 m = texel * 2.0 - 1.0;
  return normalize(t * m.x + b * m.y + n * m.z);
}

PSOut main(PSIn input) {
  PSOut output;
  if (SkyFlag != 0.0) {
    output.position = 0.0;
    output.normal = 0.0;
    output.diffuse = 0.0;
    output.specular = 0.0;
    output.emitted = 0.0;
    output.sky = float4(DiffuseMap.Sample(PointClamp, input.uv).rgb, 1.0);
    return output;
  }
  float4 diffuse = DiffuseMap.Sample(TrilinearWrap, input.uv);
  bool missing = diffuse.a < 0.0;
  float3 checker = MissingTextureChecker(input.uv);
  float3 albedo = missing ? checker : diffuse.rgb * input.colour.rgb;
  output.position = float4(input.world, 1.0);
  output.normal = float4(SurfaceNormal(input), 1.0);
  output.diffuse = float4(albedo, 1.0);
  output.specular = float4(0.25, 0.25, 0.25, 1.0);
  float3 glow = GlowMap.Sample(TrilinearWrap, input.uv).rgb * EmissiveColour.rgb;
  output.emitted = float4(missing ? glow + checker * 0.5 : glow, 1.0);
  output.sky = 0.0;
  return output;
}
