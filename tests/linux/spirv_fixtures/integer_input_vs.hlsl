// Reads the model vertex's colour as integers: no model vertex format gives them.
struct VertexInput {
    float3 position : POSITION;
    int4 color : COLOR;
};
float4 VSMain(VertexInput input) : SV_Position { return float4(input.position, float(input.color.x)); }
