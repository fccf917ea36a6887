#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// "PixelateSize" / 1000 in red, the texture's green, "Color"'s blue.
uniform sampler2D Texture;
uniform vec4 Color;
uniform float PixelateSize;
void main()
{
    gl_FragColor = vec4(PixelateSize / 1000.0, texture2D(Texture, gl_TexCoord[0].st).g, Color.b, 1.0);
}
