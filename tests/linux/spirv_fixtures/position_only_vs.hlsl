// Writes the position and nothing the demo's pixel shader reads.
float4 VSMain(float3 position : POSITION) : SV_Position { return float4(position, 1.0); }
