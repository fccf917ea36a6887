#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// The colour filters' probe: the texture tinted by "Color".
uniform sampler2D Texture;
uniform vec4 Color;
void main()
{
    gl_FragColor = texture2D(Texture, gl_TexCoord[0].st) * Color;
}
