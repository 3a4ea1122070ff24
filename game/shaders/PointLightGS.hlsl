// The light pass's geometry shader: turns each light's point into the
// square of the screen its light can reach.
// Input: one PointLightVS vertex (world position, colour, range, square in
// normalised device coordinates). No constant buffer.
// Output: four vertices as a strip covering the square (clipped to the
// view), each carrying the light's world position, colour and range for
// PointLightPS; nothing at all for a light whose radius or intensity is 0
// or less (a dying light), or whose square lies outside the view.
struct GSIn {
  float3 world : LIGHTPOS;
  float4 colour : LIGHTCOLOR;
  float2 range : LIGHTRANGE;
  float4 square : LIGHTSQUARE;
};

struct GSOut {
  float4 position : SV_Position;
  float3 world : LIGHTPOS;
  float4 colour : LIGHTCOLOR;
  float2 range : LIGHTRANGE;
};

[maxvertexcount(4)]
void main(point GSIn input[1], inout TriangleStream<GSOut> stream) {
  GSIn light = input[0];
  if (light.range.x <= 0.0 || light.range.y <= 0.0) return;
  float4 square = light.square;
  if (square.x >= 1.0 || square.y >= 1.0 || square.z <= -1.0 || square.w <= -1.0) return;
  square = clamp(square, -1.0, 1.0);
  float2 corners[4] = {float2(square.x, square.w), float2(square.z, square.w), float2(square.x, square.y),
                       float2(square.z, square.y)};
  for (int i = 0; i < 4; ++i) {
    GSOut vertex;
    vertex.position = float4(corners[i], 0.0, 1.0);
    vertex.world = light.world;
    vertex.colour = light.colour;
    vertex.range = light.range;
    stream.Append(vertex);
  }
  stream.RestartStrip();
}
