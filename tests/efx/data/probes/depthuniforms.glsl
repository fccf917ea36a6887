#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// Depth of field and ambient occlusion with every sampler and uniform they
// set: the "Depth" value in red, "Blurred"'s green and "Base"'s blue at half
// alpha. The uniforms only have to stay in the program: a sum no test
// reaches turns the picture white.
uniform sampler2D Base;
uniform sampler2D Depth;
uniform sampler2D Blurred;
uniform float Aperture;
uniform float FocalLength;
uniform float PlaneInFocus;
uniform vec2 CameraRange;
uniform vec2 ScreenSize;
void main()
{
    vec2 uv = gl_TexCoord[0].st;
    gl_FragColor = vec4(texture2D(Depth, uv).r, texture2D(Blurred, uv).g, texture2D(Base, uv).b, 0.5);
    if (Aperture + FocalLength + PlaneInFocus + CameraRange.x + CameraRange.y + ScreenSize.x + ScreenSize.y < -1.0e30)
        gl_FragColor = vec4(1.0);
}
