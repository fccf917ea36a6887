#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// The texture quantised to "PosterizeLevel" steps, tinted by "Color".
uniform sampler2D Texture;
uniform vec4 Color;
uniform float PosterizeLevel;
void main()
{
    vec4 c = texture2D(Texture, gl_TexCoord[0].st);
    gl_FragColor = floor(c * PosterizeLevel) / PosterizeLevel * Color;
}
