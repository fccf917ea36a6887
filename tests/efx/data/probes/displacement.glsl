#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// The texture sampled (map + Offset) x DisplacementScale texels away, the
// map's red and green bytes counting texels; tinted by "Color".
uniform sampler2D DisplacementMap;
uniform sampler2D Texture;
uniform vec2 TexelSize;
uniform vec2 Offset;
uniform vec2 DisplacementScale;
uniform vec4 Color;
void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec2 map = floor(texture2D(DisplacementMap, uv).rg * 255.0 + 0.5);
    gl_FragColor = texture2D(Texture, uv + (map + Offset) * DisplacementScale * TexelSize) * Color;
}
