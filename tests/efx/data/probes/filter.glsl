#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// The texture's red and green tinted by "Color", "TexelSize".x x 64 in blue.
uniform sampler2D Texture0;
uniform vec4 Color;
uniform vec2 TexelSize;
void main()
{
    vec4 c = texture2D(Texture0, gl_TexCoord[0].st) * Color;
    gl_FragColor = vec4(c.r, c.g, TexelSize.x * 64.0, 1.0);
}
