// The particle pass's pixel shader: a soft round sprite.
// Input: sprite coordinates (-1 to 1) and colour of particleSystemVS. The
// particles have no texture: slot 0 is never bound, so it is not read.
// Output: the colour with its alpha fading to 0 at the sprite's rim; the
// transparent corners write nothing (not even depth).
struct PSIn {
  float4 position : SV_Position;
  float2 sprite : TEXCOORD0;
  float4 colour : COLOR;
};

float4 main(PSIn input) : SV_Target {
  float fade = saturate(1.0 - dot(input.sprite, input.sprite));
  fade *= fade;
  clip(fade - 0.004);
  return float4(input.colour.rgb, input.colour.a * fade);
}
