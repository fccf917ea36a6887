#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// Red from "Texture0", green from "Texture1", tinted by "Color".
uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform vec4 Color;
void main()
{
    vec2 uv = gl_TexCoord[0].st;
    gl_FragColor = vec4(texture2D(Texture0, uv).r, texture2D(Texture1, uv).g, 0.0, 1.0) * Color;
}
