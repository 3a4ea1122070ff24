// The debug lines' pixel shader.
// Input: the colour of LineVS.
// Output: the colour, alpha 1 (the composite lays DEBUGDRAW over the
// picture wherever its alpha is set).
struct PSIn {
  float4 position : SV_Position;
  float4 colour : COLOR;
};

float4 main(PSIn input) : SV_Target {
  return float4(input.colour.rgb, 1.0);
}
